/*
 * Checks when an automatic backup is due, which paths count as lying inside the data folder, which
 * files pruning may delete and what a scheduler run leaves behind. The first two groups are tables
 * of plain inputs. The rest work in a temporary folder: writeData puts down a data file with the
 * settings, a Store loads it, and AutoBackupScheduler archives from that store. The data file
 * therefore has to be written before the store is made.
 */
#include "model/AutoBackup.h"

#include "ArchiveTestSupport.h"
#include "TestSupport.h"
#include "model/AutoBackupScheduler.h"
#include "model/Backup.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// A fixed moment in UTC, so that the cases depend neither on the clock nor on the time zone.
const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

TEST(AutoBackupDueTest, FollowsTheSettingsAndFixedDays) {
    struct Case {
        const char* name;
        bool enabled;
        qint64 everyDays;
        // Counted back from kNow: a negative number puts the last run into the future, and nullopt
        // leaves lastRun unset.
        std::optional<qint64> secondsAgo;
        bool due;
    };
    // Days are flat spans of 86400 seconds. Every 3 days needs 259200 seconds, so 172800 are too
    // few. With 0 days, 86399 seconds are not enough and 86400 are, the same as with 1.
    const Case cases[] = {
        {"disabled, never run", false, 1, std::nullopt, false},
        {"disabled, long ago", false, 1, 400 * 86400, false},
        {"never run", true, 1, std::nullopt, true},
        {"one minute short of a day", true, 1, 86400 - 60, false},
        {"exactly a day", true, 1, 86400, true},
        {"zero days count as one", true, 0, 86400 - 1, false},
        {"zero days, a day ago", true, 0, 86400, true},
        {"negative days count as one", true, -5, 86400, true},
        {"every 3 days, 2 days ago", true, 3, 2 * 86400, false},
        {"every 3 days, 3 days ago", true, 3, 3 * 86400, true},
        {"last run in the future", true, 1, -3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoBackupSettings settings;
        settings.enabled = c.enabled;
        settings.everyDays = c.everyDays;
        if (c.secondsAgo) {
            settings.lastRun = kNow.addSecs(-*c.secondsAgo);
        }
        EXPECT_EQ(AutoBackup::isDue(settings, kNow), c.due);
    }
}

TEST(AutoBackupFolderTest, KnowsWhatLiesInsideTheDataFolder) {
    const QString data = QStringLiteral("/home/u/.local/share/Зарник");
    struct Case {
        QString path;
        bool inside;
    };
    // Paths are compared by whole components after cleaning: "/./x/.." leads back to the data
    // folder itself, "/../Зарник-копия" to its neighbour, while "-архивы" and "2" merely lengthen
    // the folder's own name. Letter case counts.
    const Case cases[] = {
        {data, true},
        {data + QStringLiteral("/"), true},
        {data + QStringLiteral("/архивы/2024"), true},
        {data + QStringLiteral("/./x/.."), true},
        {data + QStringLiteral("-архивы"), false},
        {data + QStringLiteral("2"), false},
        {data + QStringLiteral("/../Зарник-копия"), false},
        {QStringLiteral("/home/u/.local/share/зарник"), false},
        {QStringLiteral("/home/u"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(AutoBackup::isInsideDataDir(c.path, data), c.inside);
    }
}

class AutoBackupTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_work.isValid());
        // The path holds for the whole process, so it is set before the code under test opens any
        // settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_work.filePath(QStringLiteral("config")));
    }

    QString folder() const { return m_work.filePath(QStringLiteral("archives")); }

    // A file of that name whose modification date lies `hoursAgo` in the past.
    void archiveFile(const QString& name, int hoursAgo) const {
        const QString path = QDir(folder()).filePath(name);
        writeFileAt(path, "zip");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The date is set after the content is written, because writing would bring it back to
        // now.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                                     QFileDevice::FileModificationTime));
    }

    QStringList files() const {
        QStringList names = QDir(folder()).entryList(QDir::Files);
        names.sort();
        return names;
    }

    // An auto-backup setting that archives into this test's folder.
    void writeData(qint64 keep, const QString& archiveFolder) const {
        AppData data;
        // Marked as done, so that the store finds no old records to convert.
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        data.settings.autoBackup.enabled = true;
        data.settings.autoBackup.keep = keep;
        data.settings.autoBackup.folder = archiveFolder;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
    }

private:
    QTemporaryDir m_work;
};

TEST_F(AutoBackupTest, PruneKeepsTheNewestAutomaticArchivesOnly) {
    // File i is 10 * i hours old, so 01 is the newest and 05 the oldest, against the order of
    // their names. Pruning to 3 must keep 01 to 03; going by names would keep 03 to 05.
    for (int i = 1; i <= 5; ++i) {
        archiveFile(QStringLiteral("Зарник-автоархив-2024-01-0%1-000000.zip").arg(i), 10 * i);
    }
    // None of these four counts as an automatic archive: two have another prefix, one has its
    // extension in capitals, and one has no date after the prefix. They are older than the rest,
    // so pruning by age alone would take them first.
    archiveFile(QStringLiteral("Зарник-архив-2020-01-01-000000.zip"), 1000);
    archiveFile(QStringLiteral("Зарник-архив-2020-01-02-000000.zip"), 900);
    archiveFile(QStringLiteral("Зарник-автоархив-2019-01-01-000000.ZIP"), 2000);
    archiveFile(QStringLiteral("Зарник-автоархив.zip"), 2000);
    EXPECT_EQ(AutoBackup::countInFolder(folder()), 5);

    AutoBackup::prune(folder(), 3);
    const QStringList expected{
        QStringLiteral("Зарник-автоархив-2019-01-01-000000.ZIP"),
        QStringLiteral("Зарник-автоархив-2024-01-01-000000.zip"),
        QStringLiteral("Зарник-автоархив-2024-01-02-000000.zip"),
        QStringLiteral("Зарник-автоархив-2024-01-03-000000.zip"),
        QStringLiteral("Зарник-автоархив.zip"),
        QStringLiteral("Зарник-архив-2020-01-01-000000.zip"),
        QStringLiteral("Зарник-архив-2020-01-02-000000.zip"),
    };
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(AutoBackup::countInFolder(folder()), 3);
}

TEST_F(AutoBackupTest, CountOfAFolderThatCannotBeListedIsZero) {
    EXPECT_EQ(AutoBackup::countInFolder(folder() + QStringLiteral("/absent")), 0);
    // There is nothing to compare afterwards: the call only has to come back.
    AutoBackup::prune(folder() + QStringLiteral("/absent"), 1);
}

TEST_F(AutoBackupTest, RunArchivesPrunesAndRecordsTheTime) {
    for (int i = 1; i <= 4; ++i) {
        archiveFile(QStringLiteral("Зарник-автоархив-2024-01-0%1-000000.zip").arg(i), 10 * i);
    }
    // A keep of 0 still leaves the archive just made: the four older ones go and one file remains.
    writeData(0, folder());
    Store store(dataDir());
    AutoBackupScheduler backups(store);
    // A second of slack, so that a time cut down to whole seconds still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const std::optional<QString> archive = backups.check();
    ASSERT_TRUE(archive);
    EXPECT_EQ(files(), QStringList{QFileInfo(*archive).fileName()});
    EXPECT_TRUE(QFileInfo(*archive).fileName().startsWith(QStringLiteral("Зарник-автоархив-")));
    EXPECT_TRUE(zipListing(*archive).contains(QStringLiteral("data.json")));
    ASSERT_TRUE(store.data().settings.autoBackup.lastRun);
    EXPECT_GE(*store.data().settings.autoBackup.lastRun, before);

    EXPECT_FALSE(backups.check()) << "not due again right away";
}

// A change still waiting for the delayed save is written first: the archive holds it.
TEST_F(AutoBackupTest, TheArchiveHoldsAChangeMadeJustBeforeIt) {
    writeData(10, folder());
    Store store(dataDir());
    store.change(
        [](AppData& data) { data.invoices.append(TestData::invoiceNumbered(QStringLiteral("17"))); });
    // Makes sure that the invoice is so far in memory only; otherwise an ordinary save could have
    // put it on the disk before the run.
    ASSERT_TRUE(store.hasUnsavedChanges());
    const std::optional<QString> archive = AutoBackupScheduler(store).run();
    ASSERT_TRUE(archive);
    const AppData archived = decodeAppData(zipEntry(*archive, QStringLiteral("data.json")));
    ASSERT_EQ(archived.invoices.size(), 1);
    EXPECT_EQ(archived.invoices[0].number, QStringLiteral("17"));
}

TEST_F(AutoBackupTest, RunCreatesAMissingFolder) {
    const QString nested = folder() + QStringLiteral("/a/b");
    writeData(10, nested);
    Store store(dataDir());
    const std::optional<QString> archive = AutoBackupScheduler(store).run();
    ASSERT_TRUE(archive);
    EXPECT_EQ(QFileInfo(*archive).absolutePath(), nested);
}

TEST_F(AutoBackupTest, DisabledCheckNeverArchivesButRunDoes) {
    writeData(10, folder());
    Store store(dataDir());
    AutoBackupScheduler backups(store);
    // Switched off after the scheduler was made, so check has to look at the setting when it is
    // called.
    store.change([](AppData& data) { data.settings.autoBackup.enabled = false; });
    EXPECT_FALSE(backups.check());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(backups.run());
}

TEST_F(AutoBackupTest, AFailedRunIsReportedAndLeavesLastRunAlone) {
    // With a plain file at folder(), the path below it cannot be created, which makes the run
    // fail.
    writeFileAt(folder(), "a file where the folder should be");
    const QString blocked = folder() + QStringLiteral("/sub");
    writeData(10, blocked);
    Store store(dataDir());
    AutoBackupScheduler backups(store);
    QStringList reports;
    // Starts with a value, so that the check for none at the end passes only if the nested run was
    // really called and refused.
    std::optional<QString> reentered = QStringLiteral("not called");
    QObject::connect(&backups, &AutoBackupScheduler::failed, [&](const QString& title, const QString& text) {
        EXPECT_EQ(title, QStringLiteral("Автоархивация не получилась"));
        reports.append(text);
        // A check that fires while the alert is open must not start a second run.
        reentered = backups.run();
    });

    EXPECT_FALSE(backups.run());
    // The signal is handled inside run, so the report is already here when run returns. A second
    // one would mean that the nested call had gone on to fail as well.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral("\n\nКаталог: ") + blocked +
                                         QStringLiteral("\nПопробуем снова при следующей проверке.")))
        << reports.first().toStdString();
    EXPECT_FALSE(reentered);
    EXPECT_FALSE(store.data().settings.autoBackup.lastRun);
}

} // namespace
