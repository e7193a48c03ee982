/*
 * Checks making, checking and restoring archives of a data folder, and the recovery at the next
 * start from a restore that was cut. BackupTest supplies temporary folders and archives;
 * RestoreTest adds a filled data folder and an archive of another database. The invoice number,
 * "A-1" or "B-2", then tells which one is in place. The fault tests swap the file system through
 * FileSystem::Use for one scope, let Backup::restore run into a failure or a stop, call
 * Backup::finishInterruptedRestore as the next start would, and compare whole trees of files.
 */
#include "model/Backup.h"

#include "ArchiveTestSupport.h"
#include "FaultyFileSystem.h"
#include "ZipForgery.h"
#include "TestSupport.h"
#include "model/DataFolderLock.h"
#include "model/PropertyList.h"
#include "model/RecordCoding.h"
#include "model/Store.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// An empty text means the default folder under the downloads. A tilde stands for the home folder
// only alone or before a slash at the start, so "a~b" is an ordinary name. A relative path is
// taken from the current folder, and "/srv/a/../b/" loses both its detour and its last slash.
TEST(BackupFolderTest, ResolvesTheFolderTextOfTheSettings) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(Backup::resolvedFolder(QString()), QDir(downloads).filePath(QStringLiteral("Архивы Зарник")));
    EXPECT_EQ(Backup::resolvedFolder(QStringLiteral("~")), QDir::homePath());
    EXPECT_EQ(Backup::resolvedFolder(QStringLiteral("~/Архивы")),
              QDir::homePath() + QStringLiteral("/Архивы"));
    EXPECT_EQ(Backup::resolvedFolder(QStringLiteral("/srv/a/../b/")), QStringLiteral("/srv/b"));
    EXPECT_EQ(Backup::resolvedFolder(QStringLiteral("rel")),
              QDir::current().absoluteFilePath(QStringLiteral("rel")));
    EXPECT_EQ(Backup::resolvedFolder(QStringLiteral("a~b")),
              QDir::current().absoluteFilePath(QStringLiteral("a~b")));
}

class BackupTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_work.isValid());
        // Preferences files of the test domains land here, never in the user's configuration.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workPath(QStringLiteral("config")));
        // Only the output folder is made here. The safety folder is left for a restore to create,
        // so that its absence or emptiness shows that no restore got as far as making its safety
        // archive.
        ASSERT_TRUE(QDir().mkpath(outDir()));
    }

    QString workPath(const QString& name) const { return m_work.filePath(name); }
    QString outDir() const { return workPath(QStringLiteral("out")); }
    QString safetyDir() const { return workPath(QStringLiteral("safety")); }

    // The three flags say that old records have been converted already, so a store gives the data
    // back as it went in. A test of the conversion clears the flag it needs.
    static AppData dataWithInvoice(const QString& number) {
        Invoice invoice;
        invoice.number = number;
        AppData data;
        data.invoices.append(invoice);
        data.paymentsMigrationDone = true;
        data.vatMigrationDone = true;
        data.partialPaidMigrationDone = true;
        return data;
    }

    // A data folder whose data file sends safety archives to a folder of this test.
    void writeData(const QString& folder, AppData data) const {
        // Changes its own copy of the data. A restore places the safety archive by the setting in
        // the store, so a store loaded from this file keeps that archive within the test's folder.
        data.settings.autoBackup.folder = safetyDir();
        writeFileAt(QDir(folder).filePath(QStringLiteral("data.json")), encodeAppData(data));
    }

    static void setDefaults(const QVariantMap& values) { UserDefaults::replaceAll(values); }

    QString archiveOf(const QString& folder) const {
        const Result<QString, Backup::BackupError> made =
            Backup::makeArchive(folder, outDir(), Backup::kManualPrefix);
        // A failure marks the test as failed and lets it go on with an empty path.
        EXPECT_TRUE(made) << made.error().description().toStdString();
        return made ? made.value() : QString();
    }

    static QStringList entries(const QString& folder) {
        // Hidden items are listed too, because the restore's own files and folders begin with a
        // dot and a leftover has to show.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private:
    QTemporaryDir m_work;
};

TEST_F(BackupTest, ErrorsCarryTheirRussianTexts) {
    // A bad archive's detail is set into a sentence, while the message of a tool is given as it
    // stands.
    EXPECT_EQ(Backup::BackupError::badArchive(QStringLiteral("не найден data.json")).description(),
              QStringLiteral("Файл не является архивом Зарника: не найден data.json."));
    EXPECT_EQ(Backup::BackupError::tool(QStringLiteral("сбой")).description(), QStringLiteral("сбой"));
    EXPECT_EQ(Backup::BackupError::noData().description(),
              QStringLiteral("В каталоге данных нет data.json — архивировать нечего."));
}

TEST_F(BackupTest, ArchiveNameUsesLocalTime) {
    // Moscow is three hours ahead of UTC, so 21:05:07 on the 9th becomes 00:05:07 on the 10th and
    // the date in the name changes with the hour. A name made from UTC would read
    // 2024-03-09-210507. The expected text holds only where local time is Moscow's.
    const QDateTime utc(QDate(2024, 3, 9), QTime(21, 5, 7), Qt::UTC); // 00:05:07 next day in Moscow
    EXPECT_EQ(Backup::archiveName(QStringLiteral("Зарник-архив"), utc),
              QStringLiteral("Зарник-архив-2024-03-10-000507.zip"));
}

TEST_F(BackupTest, PreferencesDomainComesFromTheEnvironment) {
    // The variable is read at each use, not once for the process: after the switch to the second
    // domain the snapshot is empty, and after the switch back the value stored under the first one
    // is found again.
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-domain-a");
    setDefaults({{QStringLiteral("aiModel"), QStringLiteral("a")}});
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-domain-b");
    EXPECT_EQ(UserDefaults::domain(), QStringLiteral("zarnik-domain-b"));
    EXPECT_FALSE(Backup::defaultsSnapshot());
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-domain-a");
    ASSERT_TRUE(Backup::defaultsSnapshot());
    EXPECT_TRUE(Backup::defaultsSnapshot()->contains("<string>a</string>"));
    // A variable that is set but empty counts as not set, and the built-in domain is used.
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "");
    EXPECT_EQ(UserDefaults::domain(), QStringLiteral("ru.zarnik.Zarnik"));
}

TEST_F(BackupTest, WithoutDataFileNothingIsWritten) {
    // There is something to archive, yet without data.json the call refuses and leaves the output
    // folder empty, without a partial archive in it.
    writeFile(QStringLiteral("stamp.png"), "png");
    const Result<QString, Backup::BackupError> made =
        Backup::makeArchive(dataDir(), outDir(), Backup::kManualPrefix);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, Backup::BackupError::Kind::NoData);
    EXPECT_TRUE(entries(outDir()).isEmpty());
}

TEST_F(BackupTest, ArchiveHoldsTheDataFolderAndThePreferencesAtItsRoot) {
    writeData(dataDir(), dataWithInvoice(QStringLiteral("17")));
    writeFile(QStringLiteral("stamp.png"), "stamp");
    writeFile(QStringLiteral(".hidden"), "h");
    writeFileAt(filePath(QStringLiteral("itemphotos/Болт М8.jpg")), "photo");
    writeFile(QStringLiteral("itemphotos/.thumb"), "t");
    // Links to folders are never followed: neither out of the folder nor round into it again.
    const QString outside = QDir(outDir()).filePath(QStringLiteral("outside"));
    // If the link were followed, this file would show up in the listing as
    // itemphotos/outside/secret.txt.
    writeFileAt(QDir(outside).filePath(QStringLiteral("secret.txt")), "secret");
    ASSERT_TRUE(QFile::link(outside, filePath(QStringLiteral("itemphotos/outside"))));
    ASSERT_TRUE(QFile::link(dataDir(), filePath(QStringLiteral("itemphotos/loop"))));
    // The first three of these stay out of the archive by their names: a copy of a corrupt data
    // file, a .bak file and an earlier archive. The name defaults.plist belongs to the snapshot of
    // the preferences, so the stray file of that name must not take its place.
    writeFile(QStringLiteral("data-corrupt-1700000000.json"), "{");
    writeFile(QStringLiteral("data.json.bak"), "{}");
    writeFile(QStringLiteral("Зарник-архив-2024-01-01-000000.zip"), "zip");
    writeFile(QStringLiteral("defaults.plist"), "stray");
    setDefaults({{QStringLiteral("aiModel"), QStringLiteral("qwen")},
                 {QStringLiteral("aiHistory"), QVariantList{1, 2}}});

    const QString archive = archiveOf(dataDir());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Зарник-архив-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.zip$"))
                    .match(QFileInfo(archive).fileName())
                    .hasMatch())
        << archive.toStdString();
    EXPECT_EQ(QFileInfo(archive).absolutePath(), QDir(outDir()).absolutePath());

    // The two links are missing altogether, not stored as links. The folder itemphotos has an
    // entry of its own, with a slash at the end.
    const QStringList expected{QStringLiteral(".hidden"),           QStringLiteral("data.json"),
                               QStringLiteral("defaults.plist"),    QStringLiteral("itemphotos/"),
                               QStringLiteral("itemphotos/.thumb"), QStringLiteral("itemphotos/Болт М8.jpg"),
                               QStringLiteral("stamp.png")};
    EXPECT_EQ(zipListing(archive), expected);
    EXPECT_EQ(zipEntry(archive, QStringLiteral("data.json")), readFile(QStringLiteral("data.json")));
    // Reading the value back proves that the entry is the snapshot: the text "stray" from the data
    // folder is no property list with an aiModel in it.
    const std::optional<QVariant> snapshot =
        PropertyList::read(zipEntry(archive, QStringLiteral("defaults.plist")));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->toMap().value(QStringLiteral("aiModel")), QStringLiteral("qwen"));
}

TEST_F(BackupTest, EmptyPreferencesGiveNoSnapshot) {
    writeData(dataDir(), AppData{});
    // Without preferences the archive has no defaults.plist at all, not an empty one. A restore of
    // such an archive leaves the present preferences alone, as a test further down checks.
    EXPECT_FALSE(Backup::defaultsSnapshot());
    EXPECT_EQ(zipListing(archiveOf(dataDir())), QStringList{QStringLiteral("data.json")});
}

TEST_F(BackupTest, CheckReportsWhatIsWrongWithAnArchive) {
    const QString nested = workPath(QStringLiteral("nested.zip"));
    // The data file has to lie at the root of the archive; one inside an enclosing folder is not
    // looked for.
    writeZip(nested, {{QStringLiteral("Зарник/data.json"), "{}"}});
    const QString notZip = workPath(QStringLiteral("text.zip"));
    writeFileAt(notZip, "just text");
    const QString undecodable = workPath(QStringLiteral("undecodable.zip"));
    // Sound JSON of the wrong shape: a number stands where the list of invoices belongs. The check
    // therefore has to decode the data, not merely parse it.
    writeZip(undecodable, {{QStringLiteral("data.json"), "{\"invoices\": 5}"}});
    const QString loneLow = workPath(QStringLiteral("lone-low.zip"));
    // In a raw string the backslash reaches the file, so the parser meets an escaped low surrogate
    // with no high one before it, which is not a valid character.
    writeZip(loneLow, {{QStringLiteral("data.json"), R"({"settings": {"footerText": "\udc00"}})"}});

    struct Case {
        const char* name;
        QString archive;
        Backup::BackupError::Kind kind;
        QString detail;
    };
    const Case cases[] = {
        {"enclosing folder", nested, Backup::BackupError::Kind::BadArchive,
         QStringLiteral("не найден data.json")},
        {"undecodable data file", undecodable, Backup::BackupError::Kind::BadArchive,
         QStringLiteral("data.json не разбирается")},
        {"lone low surrogate escape", loneLow, Backup::BackupError::Kind::BadArchive,
         QStringLiteral("data.json не разбирается")},
        {"not a zip", notZip, Backup::BackupError::Kind::Tool, QString()},
        {"missing file", workPath(QStringLiteral("absent.zip")), Backup::BackupError::Kind::Tool, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QString, Backup::BackupError> checked = Backup::validateAndExtract(c.archive);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, c.kind);
        // An empty detail in the table marks the errors whose wording comes from elsewhere; of
        // those the test asks only that they name the archive.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(checked.error().detail, c.detail);
        } else {
            EXPECT_TRUE(checked.error().description().contains(c.archive))
                << checked.error().description().toStdString();
        }
    }
}

TEST_F(BackupTest, RefusesEntriesThatWouldLandOutsideTheFolder) {
    // A random name, so that a file left in the temporary folder by something else cannot be taken
    // for one that escaped.
    const QString escape = QStringLiteral("zarnik-escape-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString absolute = workPath(escape);
    // Three entries leave the folder by their names: by "..", by a detour through a sub-folder,
    // and by an absolute path. The other two are links, one to a file outside and one to the
    // folder above, placed before data.json. One such entry is enough to refuse the archive,
    // although data.json itself is there.
    const QList<QList<ZipEntry>> hostile{
        {{QStringLiteral("data.json"), "{}"}, {QStringLiteral("../") + escape, "x"}},
        {{QStringLiteral("data.json"), "{}"}, {QStringLiteral("itemphotos/../../") + escape, "x"}},
        {{QStringLiteral("data.json"), "{}"}, {absolute, "x"}},
        {{QStringLiteral("data.json"), "{}"},
         {QStringLiteral("stamp.png"), "/etc/passwd", ZipEntry::Type::Link}},
        {{QStringLiteral("photos"), "..", ZipEntry::Type::Link}, {QStringLiteral("data.json"), "{}"}},
    };
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        const QString archive = workPath(QStringLiteral("hostile-%1.zip").arg(i));
        writeZip(archive, hostile[i]);
        const Result<QString, Backup::BackupError> checked = Backup::validateAndExtract(archive);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, Backup::BackupError::Kind::BadArchive);
        EXPECT_TRUE(
            checked.error().description().startsWith(QStringLiteral("Файл не является архивом Зарника: ")));
        // The temporary folder is where the "../" names would land if the archive were unpacked
        // into a folder directly below it.
        EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(escape)));
        EXPECT_FALSE(QFileInfo::exists(absolute));
    }
}

// Qt reads a leading ":" as one of its resources and, on other systems, "C:" as a drive and "\\" as
// a separator: such names never reach the file system.
TEST_F(BackupTest, RefusesNamesThatQtReadsAsOtherPlaces) {
    // A name wrongly taken as relative would land in the current folder, so the test works in an
    // empty one, where anything new can be seen.
    QTemporaryDir workingFolder;
    ASSERT_TRUE(workingFolder.isValid());
    // Declared after the temporary folder and so destroyed before it: the process is back in its
    // old folder when the temporary one is removed, also when an ASSERT leaves the test early. The
    // member is filled at the declaration, before setCurrent changes the answer.
    struct WorkingFolder {
        QString previous = QDir::currentPath();
        ~WorkingFolder() { QDir::setCurrent(previous); }
    } restorer;
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    const QString names[] = {
        QStringLiteral(":escaped/payload.txt"),
        QStringLiteral(":/escaped.txt"),
        QStringLiteral("C:/escaped.txt"),
        QStringLiteral("c:escaped.txt"),
        QStringLiteral("itemphotos\\..\\..\\escaped.txt"),
        QStringLiteral("\\escaped.txt"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString archive = workPath(QStringLiteral("special.zip"));
        // The good data.json comes first, so the refusal is owed to the second name alone, and the
        // error has to quote it as the archive spells it.
        writeZip(archive, {{QStringLiteral("data.json"), "{}"}, {name, "x"}});
        const Result<QString, Backup::BackupError> checked = Backup::validateAndExtract(archive);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, Backup::BackupError::Kind::BadArchive);
        EXPECT_EQ(checked.error().description(),
                  QStringLiteral("Файл не является архивом Зарника: недопустимое имя «%1».").arg(name));
        EXPECT_EQ(entries(workingFolder.path()), QStringList());
    }
}

TEST_F(BackupTest, RefusesEntriesLargerThanTheirLimits) {
    struct Case {
        QString name;
        quint64 limit;
        const char* megabytes;
    };
    const Case cases[] = {
        {QStringLiteral("data.json"), Backup::kMaxDataFileSize, "128"},
        {QStringLiteral("defaults.plist"), Backup::kMaxDefaultsSize, "16"},
        {QStringLiteral("itemphotos/big.png"), Backup::kMaxEntrySize, "256"},
    };
    const QString archive = workPath(QStringLiteral("large.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Apart from the stated size the archive is a sound one. data.json is in it already, so a
        // second entry is added only for the other two names.
        QList<ZipEntry> content{{QStringLiteral("data.json"), "{}"}, {QStringLiteral("stamp.png"), "stamp"}};
        if (c.name != content.first().name) {
            content.append({c.name, "<plist/>"});
        }
        writeZip(archive, content);
        // The archive is made to state a size one byte over the limit while the real content stays
        // a few bytes long. The refusal so rests on the stated size, and no file of hundreds of
        // megabytes is needed. The largest limit, 256 MB, fits well into 32 bits.
        stateUnpackedSize(archive, c.name, quint32(c.limit) + 1);
        const Result<QString, Backup::BackupError> checked = Backup::validateAndExtract(archive);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, Backup::BackupError::Kind::BadArchive);
        EXPECT_EQ(checked.error().description(),
                  QStringLiteral(
                      "Файл не является архивом Зарника: элемент «%1» в распакованном виде больше %2 МБ.")
                      .arg(c.name, QLatin1String(c.megabytes)));
    }
}

TEST_F(BackupTest, ArchivesOfTheZipToolAndEmptyDataFilesPassTheCheck) {
    const QString source = workPath(QStringLiteral("source"));
    // An empty object is a complete data file: no key is required.
    writeFileAt(QDir(source).filePath(QStringLiteral("data.json")), "{}");
    writeFileAt(QDir(source).filePath(QStringLiteral("itemphotos/a.jpg")), "a");
    const QString archive = workPath(QStringLiteral("tool.zip"));
    // The tool runs inside the source folder on ".", so the names in the archive are relative and
    // data.json lies at its root.
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")}, source),
              0);

    const Result<QString, Backup::BackupError> checked = Backup::validateAndExtract(archive);
    ASSERT_TRUE(checked) << checked.error().description().toStdString();
    const QString folder = checked.value();
    // A successful check leaves the unpacked folder behind and hands over its path; removing it is
    // up to the caller, as done at the end here.
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("zarnik-restore-")));
    QFile photo(QDir(folder).filePath(QStringLiteral("itemphotos/a.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "a");
    EXPECT_TRUE(QDir(folder).removeRecursively());
}

TEST_F(BackupTest, OurArchivesUnpackWithTheUnzipTool) {
    writeData(dataDir(), dataWithInvoice(QStringLiteral("5")));
    writeFileAt(filePath(QStringLiteral("itemphotos/деталь.png")), "photo");
    const QString target = workPath(QStringLiteral("unzipped"));
    // The other direction: an archive of ours read by a foreign unpacker. The Cyrillic file name
    // has to come out unchanged, or the open below fails.
    ASSERT_EQ(runTool(QStringLiteral("unzip"),
                      {QStringLiteral("-q"), archiveOf(dataDir()), QStringLiteral("-d"), target}),
              0);
    QFile photo(QDir(target).filePath(QStringLiteral("itemphotos/деталь.png")));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "photo");
}

// Sets two states against each other: the data folder with invoice "A-1", a stamp and an old
// photo, and an archive with invoice "B-2" and a new photo. Tests call otherArchive first where
// preferences matter, because it leaves the current ones set when it returns.
class RestoreTest : public BackupTest {
protected:
    // The archive to restore: another database, an image and its own preferences.
    QString otherArchive() {
        const QString source = workPath(QStringLiteral("other"));
        writeData(source, dataWithInvoice(QStringLiteral("B-2")));
        writeFileAt(QDir(source).filePath(QStringLiteral("signature.png")), "sig");
        writeFileAt(QDir(source).filePath(QStringLiteral("itemphotos/new.jpg")), "new");
        // The preferences belong to the process, not to the folder being archived, so the archived
        // values have to be in force while the archive is made.
        setDefaults({{QStringLiteral("aiModel"), QStringLiteral("archived")}});
        const QString archive = archiveOf(source);
        // Only now the current values. The key extra exists in no archive made above, so a restore
        // that merged the preferences instead of replacing them would leave it behind.
        setDefaults({{QStringLiteral("aiModel"), QStringLiteral("current")}, {QStringLiteral("extra"), 1}});
        return archive;
    }

    void fillDataFolder() {
        writeData(dataDir(), dataWithInvoice(QStringLiteral("A-1")));
        writeFile(QStringLiteral("stamp.png"), "stamp");
        writeFileAt(filePath(QStringLiteral("itemphotos/old.jpg")), "old");
        // These last three have names that a restore leaves where they are; the data file, the
        // stamp and the photo above are replaced or removed.
        writeFile(QStringLiteral("data-corrupt-1.json"), "{");
        writeFile(QStringLiteral("notes.bak.txt"), "bak");
        writeFile(QStringLiteral("old.zip"), "zip");
    }

    // Gives an empty text unless there is exactly one invoice, so a wrong number of records fails
    // the comparison instead of reading a record that is not there.
    static QString onlyNumber(const Store& store) {
        return store.data().invoices.size() == 1 ? store.data().invoices.first().number : QString();
    }
    // An archive with an item of a name the folder keeps (a.bak, in the folder too).
    QString faultArchive() {
        const QString archive = workPath(QStringLiteral("faults.zip"));
        writeZip(archive,
                 {{QStringLiteral("data.json"), encodeAppData(dataWithInvoice(QStringLiteral("B-2")))},
                  {QStringLiteral("a.bak"), "the archive's a.bak"},
                  {QStringLiteral("stamp.png"), "new stamp"},
                  {QStringLiteral("itemphotos/new.jpg"), "new"}});
        return archive;
    }

    void freshFolder() {
        // The safety folder goes as well, so that archives of earlier rounds neither pile up nor
        // change the name the next one gets.
        QDir(dataDir()).removeRecursively();
        QDir(safetyDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        fillDataFolder();
        // The same data file each time.
        if (m_dataFile.isEmpty()) {
            // The bytes of the first round are kept and written over each later encoding. Trees of
            // different rounds are compared byte for byte, and data encoded anew need not give the
            // same bytes.
            m_dataFile = readFile(QStringLiteral("data.json"));
        }
        writeFile(QStringLiteral("data.json"), m_dataFile);
        // The same name as in faultArchive with other content, so that the trees show which of the
        // two is in place.
        writeFile(QStringLiteral("a.bak"), "the folder's a.bak");
        // Records kept aside must outlast a restore, whether it succeeds, fails or is cut.
        writeFile(QStringLiteral("data-unsaved-2026-12-25-101500.json"), "{\"invoices\": []}");
    }

private:
    QByteArray m_dataFile;
};

TEST_F(RestoreTest, ReplacesTheFolderThePreferencesAndTheStore) {
    const QString archive = otherArchive();
    fillDataFolder();
    Store store(dataDir());
    ASSERT_EQ(onlyNumber(store), QStringLiteral("A-1"));

    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_TRUE(restored) << restored.error().description().toStdString();

    EXPECT_EQ(onlyNumber(store), QStringLiteral("B-2"));
    // The stamp has gone with the old state and the signature has come from the archive, while the
    // three kept names remain. Hidden items would be listed as well, so this also shows that
    // nothing of the restore's own work is left, nor a defaults.plist, whose content went to the
    // preferences.
    const QStringList expected{
        QStringLiteral("data-corrupt-1.json"), QStringLiteral("data.json"), QStringLiteral("itemphotos"),
        QStringLiteral("notes.bak.txt"),       QStringLiteral("old.zip"),   QStringLiteral("signature.png")};
    EXPECT_EQ(entries(dataDir()), expected);
    EXPECT_EQ(entries(filePath(QStringLiteral("itemphotos"))), QStringList{QStringLiteral("new.jpg")});
    // The whole map is compared: the key extra, set after the archive was made, has to be gone.
    EXPECT_EQ(UserDefaults::allValues(),
              (QVariantMap{{QStringLiteral("aiModel"), QStringLiteral("archived")}}));

    const QFileInfo safety(restored.value());
    // The safety archive goes to the folder named by the settings in force before the restore.
    EXPECT_EQ(safety.absolutePath(), QDir(safetyDir()).absolutePath());
    EXPECT_TRUE(safety.fileName().startsWith(QStringLiteral("Зарник-перед-восстановлением-")));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(safety.absoluteFilePath()).constData(), &status), 0);
    // Only the permission bits are compared: the owner may read and write, nobody else may do
    // either. The archive holds the whole database.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The stamp was in the old folder only, so its presence shows that the archive was made before
    // the swap.
    EXPECT_TRUE(zipListing(safety.absoluteFilePath()).contains(QStringLiteral("stamp.png")));
}

// An archive's item of a name the folder keeps through a restore (a file, a folder) takes the kept one's
// place.
TEST_F(RestoreTest, AnArchivedItemOfAKeptNameReplacesIt) {
    fillDataFolder();
    // A folder can have a kept name too. It is replaced whole, not merged: kept.png must not
    // survive beside archived.png.
    writeFileAt(filePath(QStringLiteral("photos.bak/kept.png")), "kept");
    const QString archive = workPath(QStringLiteral("with-zip.zip"));
    writeZip(archive, {{QStringLiteral("data.json"), encodeAppData(dataWithInvoice(QStringLiteral("B-2")))},
                       {QStringLiteral("old.zip"), "from the archive"},
                       {QStringLiteral("photos.bak/archived.png"), "archived"}});
    Store store(dataDir());
    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_TRUE(restored) << restored.error().description().toStdString();
    EXPECT_EQ(readFile(QStringLiteral("old.zip")), "from the archive");
    EXPECT_EQ(entries(filePath(QStringLiteral("photos.bak"))), QStringList{QStringLiteral("archived.png")});
    // Names that the archive does not carry, such as notes.bak.txt, stay from the old folder, and
    // the replaced ones appear once.
    EXPECT_EQ(entries(dataDir()), (QStringList{QStringLiteral("data-corrupt-1.json"),
                                               QStringLiteral("data.json"), QStringLiteral("notes.bak.txt"),
                                               QStringLiteral("old.zip"), QStringLiteral("photos.bak")}));
}

// The process restoring holds the folder throughout: its lock file is neither archived, nor removed, nor
// replaced by one an archive carries.
TEST_F(RestoreTest, TheLockOfTheFolderStaysThroughARestore) {
    fillDataFolder();
    DataFolderLock lock(dataDir());
    ASSERT_EQ(lock.tryLock(), DataFolderLock::Taking::Taken);
    // The text of the lock as this process wrote it, to be compared after the restore.
    const QByteArray held = readFile(DataFolderLock::fileName());
    const QString archive = workPath(QStringLiteral("with-lock.zip"));
    // The archive brings a lock file naming another holder. Put in place, it would make the folder
    // look taken by someone else.
    writeZip(archive, {{QStringLiteral("data.json"), encodeAppData(dataWithInvoice(QStringLiteral("B-2")))},
                       {DataFolderLock::fileName(), "1\nzarnik\nelsewhere\n"}});
    Store store(dataDir());

    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_TRUE(restored) << restored.error().description().toStdString();

    EXPECT_EQ(onlyNumber(store), QStringLiteral("B-2"));
    EXPECT_EQ(readFile(DataFolderLock::fileName()), held);
    EXPECT_FALSE(zipListing(restored.value()).contains(DataFolderLock::fileName()));
    // An ordinary archive made while the lock is held leaves it out, just as the safety archive
    // does.
    EXPECT_FALSE(zipListing(archiveOf(dataDir())).contains(DataFolderLock::fileName()));
    // A second lock object is refused even within the same process, which shows that the first one
    // still has force, not merely that its file is there.
    DataFolderLock other(dataDir());
    EXPECT_EQ(other.tryLock(), DataFolderLock::Taking::HeldElsewhere);
}

TEST_F(RestoreTest, TheSafetyArchiveBringsBackThePreviousState) {
    const QString archive = otherArchive();
    fillDataFolder();
    Store store(dataDir());
    const Result<QString, Backup::BackupError> first = Backup::restore(archive, store);
    ASSERT_TRUE(first);
    // A restore returns the path of its safety archive, and that is an ordinary archive which can
    // be restored in turn. This second restore makes another safety archive, so the first has to
    // stay untouched while it is being read.
    const Result<QString, Backup::BackupError> second = Backup::restore(first.value(), store);
    ASSERT_TRUE(second) << second.error().description().toStdString();

    EXPECT_NE(second.value(), first.value());
    EXPECT_TRUE(QFileInfo::exists(first.value()));
    EXPECT_EQ(onlyNumber(store), QStringLiteral("A-1"));
    EXPECT_EQ(readFile(QStringLiteral("stamp.png")), "stamp");
    // The signature came in with the first restore and was not in the old state, so it has to go
    // again.
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("signature.png"))));
    EXPECT_EQ(UserDefaults::allValues().value(QStringLiteral("aiModel")), QStringLiteral("current"));
}

// Two entries of one name: the archive is refused whole, whichever of them a reader would take.
TEST_F(RestoreTest, ArchiveThatRepeatsANameIsRefusedAndNothingChanges) {
    const QString archive = workPath(QStringLiteral("twice.zip"));
    // libzip writes no name twice: the second entry is renamed in the written bytes.
    writeZip(archive, {{QStringLiteral("data.json"), encodeAppData(dataWithInvoice(QStringLiteral("B-2")))},
                       {QStringLiteral("data.jsoX"), encodeAppData(dataWithInvoice(QStringLiteral("C-3")))}});
    {
        // The block closes the file, so that the changed bytes have reached it before unzip and
        // the restore read the archive.
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // A zip names each entry twice: before its data and in the directory at the end. Both
        // places have to change. The new name is as long as the old one, so the offsets stored in
        // the archive stay right.
        ASSERT_EQ(bytes.count("data.jsoX"), 2) << "local header and central directory";
        bytes.replace("data.jsoX", "data.json");
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Makes sure that an independent reader really sees the name twice, so that the refusal below
    // has its intended cause.
    ASSERT_EQ(zipListing(archive), (QStringList{QStringLiteral("data.json"), QStringLiteral("data.json")}));
    fillDataFolder();
    const QByteArray before = readFile(QStringLiteral("data.json"));
    Store store(dataDir());

    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_FALSE(restored) << "restored: " << restored.value().toStdString();
    EXPECT_EQ(restored.error().description(),
              QStringLiteral("Файл не является архивом Зарника: имя «data.json» встречается дважды; папка "
                             "данных не изменена."));
    // Neither "B-2" nor "C-3": the repeated name is found before the store or the folder is
    // touched.
    EXPECT_EQ(onlyNumber(store), QStringLiteral("A-1"));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
    EXPECT_EQ(entries(filePath(QStringLiteral("itemphotos"))), QStringList{QStringLiteral("old.jpg")});
}

TEST_F(RestoreTest, AnEarlierSafetyArchiveOfTheSameSecondIsNeverOverwritten) {
    const QString archive = otherArchive();
    fillDataFolder();
    // Archives of every second the restore could run in during the next minute.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    // 61 archives, from now to 60 seconds on. In whichever of these seconds the restore makes its
    // safety archive, the plain name is taken.
    for (int second = 0; second <= 60; ++second) {
        earlier.append(
            QDir(safetyDir()).filePath(Backup::archiveName(Backup::kSafetyPrefix, now.addSecs(second))));
        writeFileAt(earlier.last(), "earlier");
    }
    Store store(dataDir());
    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_TRUE(restored) << restored.error().description().toStdString();
    EXPECT_FALSE(earlier.contains(restored.value())) << restored.value().toStdString();
    // A taken name gets a number before its extension, starting at 2.
    EXPECT_TRUE(restored.value().endsWith(QStringLiteral("-2.zip")));
    for (const QString& path : earlier) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier");
    }
}

TEST_F(RestoreTest, WithoutSnapshotThePreferencesStay) {
    const QString source = workPath(QStringLiteral("plain"));
    writeData(source, dataWithInvoice(QStringLiteral("C")));
    // Archived before any preference is set, so there is no defaults.plist in the archive. Setting
    // the value first would put it into the archive, and the test would prove nothing.
    const QString archive = archiveOf(source);
    setDefaults({{QStringLiteral("kept"), QStringLiteral("yes")}});
    writeData(dataDir(), AppData{});
    Store store(dataDir());
    ASSERT_TRUE(Backup::restore(archive, store));
    EXPECT_EQ(UserDefaults::allValues(), (QVariantMap{{QStringLiteral("kept"), QStringLiteral("yes")}}));
    EXPECT_EQ(onlyNumber(store), QStringLiteral("C"));
}

TEST_F(RestoreTest, AnEmptyDataFileRestoresANewDatabase) {
    const QString archive = workPath(QStringLiteral("empty.zip"));
    writeZip(archive, {{QStringLiteral("data.json"), "{}"}});
    fillDataFolder();
    Store store(dataDir());
    ASSERT_TRUE(Backup::restore(archive, store));
    EXPECT_TRUE(store.data().invoices.isEmpty());
    // The settings are fresh as well: the safety folder set in the old data is not carried over.
    EXPECT_EQ(store.data().settings, AppSettings{});
}

TEST_F(RestoreTest, RunsThePaymentFixUpOnTheRestoredData) {
    AppData old = dataWithInvoice(QStringLiteral("П-1"));
    // Cleared, so that the restored data counts as written before payments were kept as a list.
    old.paymentsMigrationDone = false;
    InvoiceLine line;
    line.qty = 2;
    line.price = 150.5;
    // One line of 2 pieces at 150.5 makes a total of 301. The invoice carries the number of its
    // payment order in the old field, from which the conversion makes one payment of the whole
    // total and trims " 77 " to "77".
    old.invoices[0].lines.append(line);
    old.invoices[0].paidOrderNumber = QStringLiteral(" 77 ");
    const QString source = workPath(QStringLiteral("old"));
    writeData(source, old);
    const QString archive = workPath(QStringLiteral("old.zip"));
    ASSERT_EQ(
        runTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("data.json")}, source),
        0);
    writeData(dataDir(), AppData{});
    Store store(dataDir());

    ASSERT_TRUE(Backup::restore(archive, store));
    // A store that loads old data converts it; a restore puts data into a store that already
    // exists, so the conversion has to run there too.
    EXPECT_TRUE(store.data().paymentsMigrationDone);
    const QList<Payment> payments = store.data().invoices.first().paymentList();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.first().orderNumber, QStringLiteral("77"));
    EXPECT_DOUBLE_EQ(payments.first().amount, 301.0);
}

TEST_F(RestoreTest, AHostileArchiveChangesNothing) {
    const QString archive = workPath(QStringLiteral("hostile.zip"));
    writeZip(archive, {{QStringLiteral("data.json"), "{}"}, {QStringLiteral("../stamp.png"), "evil"}});
    fillDataFolder();
    const QStringList before = entries(dataDir());
    Store store(dataDir());
    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, Backup::BackupError::Kind::BadArchive);
    EXPECT_EQ(entries(dataDir()), before);
    EXPECT_EQ(onlyNumber(store), QStringLiteral("A-1"));
    // The archive is refused before a safety archive is made: its folder is either missing or
    // empty.
    EXPECT_FALSE(QFileInfo::exists(safetyDir()) && !entries(safetyDir()).isEmpty());
}

// Every file of a folder with its bytes, sub-folders included.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A question mark stands for a file that could not be opened, so that it differs from an
        // empty one.
        contents.insert(QDir(folder).relativeFilePath(path),
                        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return contents;
}

// The safety archive comes first: when it cannot be made, nothing has changed yet.
TEST_F(RestoreTest, WithoutASafetyArchiveNothingChanges) {
    const QString archive = otherArchive();
    // A plain file where the archive folder, or a folder above it, would have to be.
    const QString blocker = workPath(QStringLiteral("blocker"));
    writeFileAt(blocker, "a file, not a folder");
    const struct {
        const char* name;
        QString folder;
    } cases[] = {{"the folder is a file", blocker},
                 {"a folder above it is a file", blocker + QStringLiteral("/archives")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillDataFolder();
        AppData data = dataWithInvoice(QStringLiteral("A-1"));
        data.settings.autoBackup.folder = c.folder;
        // Replaces the data file of fillDataFolder, whose safety folder would work. It is written
        // before the store is made, because the store takes the setting from it when loading.
        writeFileAt(filePath(QStringLiteral("data.json")), encodeAppData(data));
        Store store(dataDir());
        // Taken after the store has loaded, so that anything loading might write to the folder is
        // not held against the restore.
        const QMap<QString, QByteArray> before = contentsOf(dataDir());
        const QVariantMap preferences = UserDefaults::allValues();

        const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);

        ASSERT_FALSE(restored);
        EXPECT_FALSE(restored.error().description().isEmpty());
        EXPECT_TRUE(restored.error().description().contains(c.folder))
            << restored.error().description().toStdString();
        EXPECT_EQ(contentsOf(dataDir()), before);
        EXPECT_EQ(UserDefaults::allValues(), preferences);
        EXPECT_EQ(onlyNumber(store), QStringLiteral("A-1"));
        // A store marked as changed would write itself out later, although nothing had been
        // restored.
        EXPECT_FALSE(store.hasUnsavedChanges());
        EXPECT_TRUE(QFileInfo(blocker).isFile());
    }
}

// A store that started over an unreadable data file saves again once a restore has put a good one in
// its place; a copy kept aside stays.
TEST_F(RestoreTest, OverAnUnreadableDataFileTheStoreSavesAgain) {
    const QString archive = otherArchive();
    const struct {
        const char* name;
        std::function<void()> spoil;
        // Whether loading can set a copy of the bad file aside. With a copy made, the store may
        // save at once; with a folder in the place of data.json there is no file to copy, and
        // saving stays off until the restore.
        bool copyAside;
    } cases[] = {
        {"not JSON", [&] { writeFile(QStringLiteral("data.json"), "{ not json"); }, true},
        {"not a file", [&] { ASSERT_TRUE(QDir(dataDir()).mkpath(QStringLiteral("data.json/inside"))); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dataDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        c.spoil();
        Store store(dataDir());
        // The names are remembered, not just their number, to see at the end that the same copy is
        // still there.
        const QStringList corrupt = QDir(dataDir()).entryList({QStringLiteral("data-corrupt-*.json")});
        EXPECT_EQ(corrupt.size(), c.copyAside ? 1 : 0);
        EXPECT_EQ(store.canSave(), c.copyAside);

        const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
        ASSERT_TRUE(restored) << restored.error().description().toStdString();
        EXPECT_TRUE(store.canSave());

        store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("После-"); });
        // The store writes on its own after a delay, so the file is read again and again until the
        // new prefix appears, for at most 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return decodeAppData(readFile(QStringLiteral("data.json"))).settings.numberPrefix ==
                       QStringLiteral("После-");
            },
            30000));
        // The later save carries the restored invoice along with the new prefix, not the empty
        // database the store started with.
        EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).invoices.value(0).number,
                  QStringLiteral("B-2"));
        EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("data-corrupt-*.json")}), corrupt);
        EXPECT_TRUE(store.writeNow());
    }
}

// A delayed save under way ends before the restore touches the folder: the safety archive holds that
// save, and nothing of the old data lands over the restored file afterwards.
TEST_F(RestoreTest, ASaveUnderWayEndsBeforeTheRestore) {
    const QString archive = otherArchive();
    fillDataFolder();
    Store store(dataDir());
    store.change([](AppData& data) {
        // Ten thousand invoices make writing the file take long enough to be caught while it is
        // still going on.
        for (int i = 0; i < 10000; ++i) {
            Invoice invoice;
            invoice.number = QString::number(i);
            invoice.lines.append(InvoiceLine{});
            data.invoices.append(invoice);
        }
    });
    // Written out at once, so that the delayed save caught below is the one started by the change
    // of the prefix.
    ASSERT_TRUE(store.writeNow());
    QString prefixUnderWay;
    std::optional<Result<QString, Backup::BackupError>> restored;
    ASSERT_TRUE(catchDelayedSaveUnderWay(
        store,
        [&](int attempt) {
            // Each attempt sets another prefix, "Н1-", "Н2-" and so on, so the prefix found in the
            // safety archive tells which save it holds.
            store.change(
                [&](AppData& data) { data.settings.numberPrefix = QStringLiteral("Н%1-").arg(attempt); });
        },
        [&] {
            // Remembered before the restore, which replaces the data of the store and with it the
            // prefix.
            prefixUnderWay = store.data().settings.numberPrefix;
            restored = Backup::restore(archive, store);
        }));
    ASSERT_TRUE(*restored) << restored->error().description().toStdString();
    // At once, before the restore's own delayed save.
    const AppData onDisk = decodeAppData(readFile(QStringLiteral("data.json")));
    ASSERT_EQ(onDisk.invoices.size(), 1);
    EXPECT_EQ(onDisk.invoices[0].number, QStringLiteral("B-2"));
    const QString safety = restored->value();
    EXPECT_EQ(decodeAppData(zipEntry(safety, QStringLiteral("data.json"))).settings.numberPrefix,
              prefixUnderWay);
    // A name that goes on after "data.json." would be a by-product of the save, archived before
    // the save had ended.
    for (const QString& name : zipListing(safety)) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("data.json."))) << name.toStdString();
    }
}

// Every item of a folder, sub-folders included, with the bytes of each file: a line each, sorted.
QStringList treeOf(const QString& folder) {
    QStringList tree;
    // The System filter brings in links that lead nowhere as well, so that they cannot go
    // unnoticed in a comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool isFile = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
        tree.append(QDir(folder).relativeFilePath(path) + QStringLiteral(": ") +
                    (isFile ? QString::fromUtf8(file.readAll()) : QStringLiteral("(folder)")));
    }
    // The iterator promises no order, and two equal folders have to give equal lists.
    tree.sort();
    return tree;
}

// The same without what a restore keeps for itself, hidden at the top of the folder.
QStringList visibleTreeOf(const QString& folder) {
    QStringList tree = treeOf(folder);
    // The paths are relative to the folder, so the prefix matches at the top only, and it takes
    // the content of such a folder along with the folder itself.
    tree.removeIf([](const QString& item) { return item.startsWith(QStringLiteral(".zarnik-restore-")); });
    return tree;
}

// A restore whose Nth file operation fails, or at which it stops as a crash would, for every N until it
// ends by itself: the folder is as it was (and the restore says so) or whole in its new state, the
// records kept aside stay, and the next start finds nothing half done and leaves nothing hidden.
TEST_F(RestoreTest, AFaultAtAnyStepLeavesTheFolderAsItWasOrRestored) {
    const QString archive = faultArchive();
    freshFolder();
    const QStringList before = treeOf(dataDir());
    {
        // One restore without faults first: the tree it leaves is the new state that the rounds
        // below are measured against. The three checks after it make sure that both states really
        // differ and that the kept records are in it.
        Store store(dataDir());
        const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
        ASSERT_TRUE(restored) << restored.error().description().toStdString();
    }
    const QStringList restored = treeOf(dataDir());
    EXPECT_TRUE(restored.contains(QStringLiteral("a.bak: the archive's a.bak")));
    EXPECT_TRUE(restored.contains(QStringLiteral("data-unsaved-2026-12-25-101500.json: {\"invoices\": []}")));
    EXPECT_FALSE(restored.contains(QStringLiteral("itemphotos/old.jpg: old")));
    for (const FaultyFileSystem::Fault fault : kBothFaults) {
        // Round n strikes at the nth file operation. If a restore took 40 of them, rounds 1 to 40
        // would each be struck once and round 41 would run through, which ends the loop. New steps
        // in the restore are thus covered without a change here.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(
                QStringLiteral("%1 at file operation %2").arg(faultName(fault)).arg(n).toStdString());
            // Keeps a restore that does ever more operations from running the loop forever.
            ASSERT_LT(n, 500) << "the restore never ends by itself";
            freshFolder();
            // Made before the faulty file system is in force, so that loading the store uses up
            // none of the counted operations.
            Store store(dataDir());
            FaultyFileSystem faulty(n, fault);
            std::optional<Result<QString, Backup::BackupError>> result;
            {
                // Only the restore itself runs into the fault. The checks and the recovery
                // afterwards need the ordinary file system, which is back when the block ends.
                const FileSystem::Use use(faulty);
                result = Backup::restore(archive, store);
            }
            // The fault was never reached, so this was a whole restore. The full tree is compared
            // here, hidden items included.
            if (!faulty.struck()) {
                ASSERT_TRUE(*result) << result->error().description().toStdString();
                EXPECT_EQ(treeOf(dataDir()), restored);
                break;
            }
            if (fault == FaultyFileSystem::Fault::Fail) {
                // Both outcomes are allowed for a failed operation, since one that only tidies up
                // after the swap need not spoil the restore. What counts is that the answer, the
                // folder and the store agree. Hidden leftovers are passed over here because the
                // next start may still remove them.
                if (*result) {
                    EXPECT_EQ(visibleTreeOf(dataDir()), restored);
                    EXPECT_EQ(onlyNumber(store), QStringLiteral("B-2"));
                } else {
                    EXPECT_TRUE(
                        result->error().description().endsWith(QStringLiteral("; папка данных не изменена")))
                        << result->error().description().toStdString();
                    EXPECT_EQ(visibleTreeOf(dataDir()), before);
                    EXPECT_EQ(onlyNumber(store), QStringLiteral("A-1"));
                }
            }
            // The next start.
            const Result<std::optional<QString>, Backup::BackupError> finished =
                Backup::finishInterruptedRestore(dataDir());
            ASSERT_TRUE(finished) << finished.error().description().toStdString();
            const QStringList after = treeOf(dataDir());
            // After a failure the restore has given its answer, and recovery must not turn it
            // round. After a stop nobody has heard an answer, so either state will do, but not a
            // mixture of the two.
            if (fault == FaultyFileSystem::Fault::Fail) {
                EXPECT_EQ(after, *result ? restored : before);
            } else {
                EXPECT_TRUE(after == before || after == restored) << after.join(u'|').toStdString();
            }
            EXPECT_FALSE(Backup::hasInterruptedRestore(dataDir()));
            // A new store reads the folder from the disk, so this also checks that the data file
            // in place can be loaded.
            const Store next(dataDir());
            EXPECT_EQ(onlyNumber(next), after == restored ? QStringLiteral("B-2") : QStringLiteral("A-1"));
            // A second start finds nothing more to do and has nothing to tell.
            const Result<std::optional<QString>, Backup::BackupError> again =
                Backup::finishInterruptedRestore(dataDir());
            ASSERT_TRUE(again);
            EXPECT_FALSE(again.value()) << "told once";
        }
    }
}

TEST_F(RestoreTest, AnArchiveOfTheZipToolRestores) {
    const QString source = workPath(QStringLiteral("tool"));
    writeData(source, dataWithInvoice(QStringLiteral("Z-9")));
    writeFileAt(QDir(source).filePath(QStringLiteral("logo.png")), "logo");
    // A folder with a Cyrillic name that none of the other tests use, to show that a restore
    // brings in sub-folders whatever they are called.
    writeFileAt(QDir(source).filePath(QStringLiteral("фото/деталь.jpg")), "photo");
    const QString archive = workPath(QStringLiteral("tool.zip"));
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")}, source),
              0);
    fillDataFolder();
    Store store(dataDir());
    ASSERT_TRUE(Backup::restore(archive, store));
    EXPECT_EQ(onlyNumber(store), QStringLiteral("Z-9"));
    EXPECT_EQ(readFile(QStringLiteral("logo.png")), "logo");
    EXPECT_EQ(readFile(QStringLiteral("фото/деталь.jpg")), "photo");
}

// An archive's items of the names a restore works under stay out of the folder: after the restore
// nothing is left half done for the next start.
TEST_F(RestoreTest, AnArchivesOwnRestoreItemsStayOutOfTheFolder) {
    fillDataFolder();
    const QString archive = workPath(QStringLiteral("with-restore-items.zip"));
    // If this journal were taken for the restore's own, the next start would act on its renames of
    // data.json. The folder beside it would likewise look like a leftover of work cut short.
    writeZip(archive,
             {{QStringLiteral("data.json"), encodeAppData(dataWithInvoice(QStringLiteral("B-2")))},
              {QStringLiteral(".zarnik-restore-journal"), "{\"renames\": [[\"data.json\", \"gone.json\"]]}"},
              {QStringLiteral(".zarnik-restore-1/x.png"), "x"}});
    Store store(dataDir());
    const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
    ASSERT_TRUE(restored) << restored.error().description().toStdString();
    EXPECT_EQ(onlyNumber(store), QStringLiteral("B-2"));
    EXPECT_FALSE(Backup::hasInterruptedRestore(dataDir())) << entries(dataDir()).join(u'|').toStdString();
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(finished) << finished.error().description().toStdString();
    EXPECT_FALSE(finished.value()) << finished.value()->toStdString();
    // Loaded anew from the disk: the store used for the restore would show the right data even if
    // the file had gone.
    EXPECT_EQ(onlyNumber(Store(dataDir())), QStringLiteral("B-2"));
}

// Every file below a folder with its bytes, links not followed: what must not change outside.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.append(
            path + QStringLiteral(": ") +
            (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("?")));
    }
    files.sort();
    return files;
}

// How many descriptors the process holds open now.
qsizetype openDescriptors() {
    // The folder has one link for each open descriptor, among them the one opened for this very
    // listing. The number is therefore useful only when compared with another one taken the same
    // way. Sockets and pipes show as links without a file behind them, which the System filter
    // lets in.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

void makeLink(const QString& link, const QString& target) {
    // The system call takes the target first and the link second, the other way round from this
    // helper.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

// A link among what a restore leaves or moves aside is removed as the link it is: the folder it leads
// to, outside the data folder, stays full.
TEST_F(RestoreTest, ALinkAmongTheRestoresItemsIsRemovedAsALink) {
    const QString outside = workPath(QStringLiteral("outside"));
    const QString archive = otherArchive();
    const struct {
        const char* what;
        std::function<void()> make;
        bool restores; // the restore itself, then the next start
    } cases[] = {
        {"a leftover of a restore that is a link to a folder",
         [&] { makeLink(filePath(QStringLiteral(".zarnik-restore-LINK")), outside); }, false},
        {"an item of the data folder that is a link, replaced by a restore",
         [&] { makeLink(filePath(QStringLiteral("itemphotos")), outside); }, true},
        {"a link inside an aside folder left by a restore cut after it was done",
         [&] {
             // An aside folder with its token and with the journal already moved into it stands
             // for a restore whose swap was done and whose clean-up was cut. The folder may go,
             // but clearing it must not go through the link.
             ASSERT_TRUE(QDir().mkpath(filePath(QStringLiteral(".zarnik-restore-DONE"))));
             writeFile(QStringLiteral(".zarnik-restore-DONE/.zarnik-restore-token"), "aside 1");
             writeFile(QStringLiteral(".zarnik-restore-DONE/.zarnik-restore-journal"), "{}");
             makeLink(filePath(QStringLiteral(".zarnik-restore-DONE/itemphotos")), outside);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The outside folder is filled afresh for each case, so that damage done by one case
        // cannot hide in the next one's comparison.
        QDir(outside).removeRecursively();
        writeFileAt(QDir(outside).filePath(QStringLiteral("photo.jpg")), "photo");
        writeFileAt(QDir(outside).filePath(QStringLiteral("inner/deep.txt")), "deep");
        const QStringList before = filesBelow(outside);
        freshFolder();
        // freshFolder has made a real folder of this name; it has to go before a link can take the
        // name.
        QDir(filePath(QStringLiteral("itemphotos"))).removeRecursively();
        c.make();
        if (c.restores) {
            Store store(dataDir());
            const Result<QString, Backup::BackupError> restored = Backup::restore(archive, store);
            ASSERT_TRUE(restored) << restored.error().description().toStdString();
            EXPECT_EQ(onlyNumber(store), QStringLiteral("B-2"));
        } else {
            // Counted right around the recovery: a folder opened on the way and not closed would
            // make the second number larger.
            const qsizetype open = openDescriptors();
            const Result<std::optional<QString>, Backup::BackupError> finished =
                Backup::finishInterruptedRestore(dataDir());
            ASSERT_TRUE(finished) << finished.error().description().toStdString();
            EXPECT_EQ(openDescriptors(), open) << "descriptors left open";
        }
        EXPECT_EQ(filesBelow(outside), before);
        // The links themselves have to be gone, not only spared: nothing of the restore's names
        // remains at the top of the folder.
        EXPECT_EQ(entries(dataDir()).filter(QStringLiteral(".zarnik-restore-")), QStringList());
        EXPECT_FALSE(Backup::hasInterruptedRestore(dataDir()));
    }
}

// Fails the rename that brings the archive's stamp in, after a sync tool has put a data.json of its own
// where the old one was moved from: the old one cannot go back.
class ArrivalDuringTheSwap : public FileSystem {
public:
    explicit ArrivalDuringTheSwap(QString dataDir)
        : m_dataDir(std::move(dataDir)) {}
    int renameat(int fromDir, const QByteArray& from, int toDir, const QByteArray& to,
                 unsigned flags) override {
        // A move of stamp.png between two different folders is what counts, within one folder it
        // passes. The call of arrived stands last because it does more than answer: it writes the
        // new data.json, which must happen only when the other conditions hold.
        if (to == "stamp.png" && from == "stamp.png" && !m_struck && fromDir != toDir && arrived()) {
            m_struck = true;
            // The caller sees what a real failed call leaves: -1 and an errno. Nothing has moved,
            // because the base class was not called.
            errno = EIO;
            return -1;
        }
        return FileSystem::renameat(fromDir, from, toDir, to, flags);
    }
    // The same by paths, as an earlier form of the swap made its renames.
    int rename(const QByteArray& from, const QByteArray& to) override {
        const QString source = QFile::decodeName(from);
        const QString target = QFile::decodeName(to);
        // Both forms share m_struck, so there is one failure in all, whichever way the renames are
        // made.
        if (QFileInfo(source).fileName() == QStringLiteral("stamp.png") &&
            QFileInfo(target).fileName() == QStringLiteral("stamp.png") && !m_struck &&
            QFileInfo(target).absolutePath() != QFileInfo(source).absolutePath() && arrived()) {
            m_struck = true;
            errno = EIO;
            return -1;
        }
        return FileSystem::rename(from, to);
    }

private:
    bool arrived() const {
        // Only once the old data.json is aside.
        QFile file(QDir(m_dataDir).filePath(QStringLiteral("data.json")));
        // While a data.json is in place the old one has not been moved yet; the rename then goes
        // through as usual and a later one is tried.
        if (file.exists()) {
            return false;
        }
        // The file written here is not one that the restore knows. It occupies the name to which
        // the old data has to return, so putting back cannot be complete.
        return file.open(QIODevice::WriteOnly) && file.write("{\"invoices\": []}") > 0;
    }
    QString m_dataDir;
    bool m_struck = false;
};

// A swap that fails and cannot be put back whole keeps the aside folder that holds the old data: the
// restore says where; the next start puts back what it can, keeps the rest, and names the folder and
// the safety archive.
TEST_F(RestoreTest, ASwapThatCannotBePutBackKeepsTheOldData) {
    const QString archive = otherArchive();
    freshFolder();
    const QByteArray oldData = readFile(QStringLiteral("data.json"));
    Store store(dataDir());
    ArrivalDuringTheSwap arrival(dataDir());
    std::optional<Result<QString, Backup::BackupError>> restored;
    {
        // In force for the restore alone, so that the recovery further down meets an ordinary file
        // system.
        const FileSystem::Use use(arrival);
        restored = Backup::restore(archive, store);
    }
    ASSERT_FALSE(*restored);
    const QString error = restored->error().description();
    // The restore chooses the name of the aside folder, so it is found by what it holds: a
    // data.json with exactly the old bytes. It is asked again after each recovery, because the
    // folder has to outlast them.
    const auto keptData = [&] {
        QStringList kept;
        for (const QString& name : entries(dataDir()).filter(QStringLiteral(".zarnik-restore-"))) {
            QFile file(filePath(name + QStringLiteral("/data.json")));
            if (file.open(QIODevice::ReadOnly) && file.readAll() == oldData) {
                kept.append(filePath(name));
            }
        }
        return kept;
    };
    ASSERT_EQ(keptData().size(), 1) << error.toStdString() << entries(dataDir()).join(u'|').toStdString();
    const QString kept = keptData().first();
    EXPECT_TRUE(error.contains(kept)) << error.toStdString();
    // Only data.json is blocked; the stamp is at its place with its old content.
    EXPECT_EQ(readFile(QStringLiteral("stamp.png")), "stamp");

    const qsizetype open = openDescriptors();
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(finished) << finished.error().description().toStdString();
    EXPECT_EQ(openDescriptors(), open) << "descriptors left open";
    ASSERT_TRUE(finished.value());
    const QString told = *finished.value();
    // Exactly the same folder as before: the old data has been neither moved to another one nor
    // copied.
    EXPECT_EQ(keptData(), QStringList{kept}) << told.toStdString();
    EXPECT_TRUE(told.contains(kept)) << told.toStdString();
    // The message has to name the item that could not go back, the folder that holds it, and the
    // place of the safety archive, so that the user can finish by hand.
    EXPECT_TRUE(told.contains(QStringLiteral("«data.json»"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir(safetyDir()).absolutePath())) << told.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("stamp.png")), "stamp");
    EXPECT_EQ(readFile(QStringLiteral("itemphotos/old.jpg")), "old");
    // With the journal gone the next start has no steps to undo, which is why the message comes
    // only once although the folder stays.
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral(".zarnik-restore-journal"))));
    // Told once; the kept folder stays.
    const Result<std::optional<QString>, Backup::BackupError> again =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.value());
    EXPECT_EQ(keptData(), QStringList{kept});
}

// Runs the restore until the operation `pick` chooses among those of a whole restore (found by the same
// restore in a copy of the folder), and stops there as a killed process would.
void cutRestore(const QString& dataDir, const QString& copy, const QString& archive,
                const std::function<int(const QStringList&)>& pick) {
    QStringList operations;
    {
        // The copy is made before anything runs, so that both restores start from the same files
        // and go through the same operations.
        ASSERT_EQ(runTool(QStringLiteral("cp"), {QStringLiteral("-a"), dataDir, copy}), 0);
        // No restore reaches operation number 1 << 30, so this file system stops nothing and
        // merely records.
        FaultyFileSystem recorder(1 << 30, FaultyFileSystem::Fault::Stop);
        // Made before the recorder is in force, as the store below is made before the stopping
        // one. Both counts so begin with the restore itself, and a number found in the first run
        // fits the second.
        Store store(copy);
        const FileSystem::Use use(recorder);
        ASSERT_TRUE(Backup::restore(archive, store));
        operations = recorder.operations();
        QDir(copy).removeRecursively();
    }
    // The operations are numbered from 1 while the list given to pick starts at index 0, which
    // pick has to allow for.
    FaultyFileSystem stopping(pick(operations), FaultyFileSystem::Fault::Stop);
    Store store(dataDir);
    const FileSystem::Use use(stopping);
    (void)Backup::restore(archive, store);
}

// A restore cut after the archive's data.json came in, and that file then written again in place (its
// inode the same): it is no longer the item the swap moved, so it stays, and the old data.json stays in
// the aside folder the message names.
TEST_F(RestoreTest, AnItemChangedSinceTheCutIsNotTakenBack) {
    const QString archive = otherArchive();
    freshFolder();
    const QByteArray oldData = readFile(QStringLiteral("data.json"));
    cutRestore(dataDir(), workPath(QStringLiteral("copy")), archive, [](const QStringList& operations) {
        // "rename FROM TO" from the unpacked folder to the data folder's data.json.
        for (qsizetype i = 0; i < operations.size(); ++i) {
            // A line that splits into more than three fields has a space in one of its paths and
            // is passed over.
            const QStringList fields = operations[i].split(QLatin1Char(' '));
            if (fields.size() == 3 && fields[0] == QStringLiteral("rename") &&
                fields[1].contains(QStringLiteral("/.zarnik-restore-")) &&
                !fields[2].contains(QStringLiteral("/.zarnik-restore-")) &&
                fields[2].endsWith(QStringLiteral("/data.json"))) {
                // Index i is operation i + 1. Stopping at i + 2 lets this rename happen and cuts
                // the one after it: for index 7 the rename is the 8th operation and the stop comes
                // at the 9th.
                return int(i) + 2;
            }
        }
        return 0;
    });
    QFile written(filePath(QStringLiteral("data.json")));
    // Truncated and written in place instead of replaced, so the inode stays the same. Recognising
    // the item by its inode alone would take it for the restore's own.
    ASSERT_TRUE(written.open(QIODevice::ReadWrite | QIODevice::Truncate));
    written.write(encodeAppData(dataWithInvoice(QStringLiteral("C-3"))));
    written.close();
    const QByteArray rewritten = readFile(QStringLiteral("data.json"));
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(finished) << finished.error().description().toStdString();
    // The edited file wins over both the archive's and the old one, since it may hold work done
    // after the cut.
    EXPECT_EQ(readFile(QStringLiteral("data.json")), rewritten);
    const QString told = finished.value().value_or(QString());
    // Counts the folders that both hold the old bytes and are named in the message. There has to
    // be exactly one, so the old data is neither lost nor kept without a word.
    QStringList holding;
    for (const QString& name : entries(dataDir()).filter(QStringLiteral(".zarnik-restore-"))) {
        QFile file(filePath(name + QStringLiteral("/data.json")));
        if (file.open(QIODevice::ReadOnly) && file.readAll() == oldData && told.contains(filePath(name))) {
            holding.append(name);
        }
    }
    EXPECT_EQ(holding.size(), 1) << told.toStdString();
}

// A journal whose own folders hold its token, with a step whose name climbs out of the data folder:
// nothing outside moves, and the journal is taken for none of the restore's.
TEST_F(RestoreTest, AJournalThatClimbsOutOfTheDataFolderMovesNothingOutside) {
    const QString archive = otherArchive();
    freshFolder();
    // Stop right after the first rename of the swap: the old data.json aside.
    QStringList operations;
    {
        const QString copy = workPath(QStringLiteral("copy"));
        ASSERT_EQ(runTool(QStringLiteral("cp"), {QStringLiteral("-a"), dataDir(), copy}), 0);
        // The same recording as in cutRestore: a whole restore of the copy gives the list of
        // operations in which the stopping point is looked up.
        FaultyFileSystem recorder(1 << 30, FaultyFileSystem::Fault::Stop);
        Store store(copy);
        const FileSystem::Use use(recorder);
        ASSERT_TRUE(Backup::restore(archive, store));
        operations = recorder.operations();
        QDir(copy).removeRecursively();
    }
    {
        // The lookup gives the number of the first rename that moves a data.json, and one more
        // stops right after it. At that moment a journal exists and its folders are in place.
        FaultyFileSystem stopping(
            indexOf(operations, QStringLiteral("rename "), QStringLiteral("/data.json ")) + 1,
            FaultyFileSystem::Fault::Stop);
        Store store(dataDir());
        const FileSystem::Use use(stopping);
        (void)Backup::restore(archive, store);
    }
    const QString secret = workPath(QStringLiteral("outside/secret.txt"));
    writeFileAt(secret, "secret");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &status), 0);
    const QString climb = QDir(dataDir()).relativeFilePath(secret);
    // From the data folder this name leads outside. From the unpacked folder, one level deeper,
    // its first "../" leads only back to the data folder: "../x/secret.txt" would land at
    // x/secret.txt inside it. That target folder is made below, because a rename that failed for
    // lack of it would prove nothing.
    ASSERT_TRUE(climb.startsWith(QStringLiteral("../")));
    // Where a rename from the unpacked folder by that name would land.
    ASSERT_TRUE(QDir().mkpath(filePath(QFileInfo(climb).path().mid(3))));
    // A real journal left by the cut restore is extended, so its tokens match its folders and the
    // added step is the only thing out of order.
    QJsonObject journal =
        QJsonDocument::fromJson(readFile(QStringLiteral(".zarnik-restore-journal"))).object();
    const QString unpacked = journal.value(QStringLiteral("unpacked")).toString();
    ASSERT_FALSE(unpacked.isEmpty());
    QJsonArray renames = journal.value(QStringLiteral("renames")).toArray();
    // The identity the journal gives an item: its inode, modification time and size.
    const QString identity = QStringLiteral("%1:%2:%3")
                                 .arg(quint64(status.st_ino))
                                 .arg(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec)
                                 .arg(qint64(status.st_size));
    // The step says that the outside file was moved from the unpacked folder to where it is now,
    // so undoing it would move the file back in. The identity is the true one, computed from the
    // file itself, which leaves only the name of the step as a ground to refuse.
    renames.append(QJsonArray{unpacked + QLatin1Char('/') + climb, climb, identity});
    journal.insert(QStringLiteral("renames"), renames);
    writeFile(QStringLiteral(".zarnik-restore-journal"), QJsonDocument(journal).toJson());

    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(finished) << finished.error().description().toStdString();
    // Opening it by its old path shows that it was not moved, and the bytes show that it was not
    // replaced.
    QFile stayed(secret);
    ASSERT_TRUE(stayed.open(QIODevice::ReadOnly)) << "the file outside was moved";
    EXPECT_EQ(stayed.readAll(), "secret");
    // The journal is not passed over in silence: the message says that it does not fit.
    EXPECT_TRUE(finished.value() && finished.value()->contains(QStringLiteral("не подходит")))
        << finished.value().value_or(QString()).toStdString();
    EXPECT_FALSE(Backup::hasInterruptedRestore(dataDir()));
}

// Fails the removal of one name, wherever it is asked for.
class OneNameStays : public FileSystem {
public:
    explicit OneNameStays(QByteArray name)
        : m_name(std::move(name)) {}
    int unlinkat(int dir, const QByteArray& name, int flags) override {
        // The name arrives relative to an open folder, so it is compared whole and the item stays
        // in whichever folder it lies.
        if (name == m_name) {
            errno = EACCES;
            return -1;
        }
        return FileSystem::unlinkat(dir, name, flags);
    }
    // The same by paths.
    int unlink(const QByteArray& path) override { return stays(path) ? -1 : FileSystem::unlink(path); }
    int rmdir(const QByteArray& path) override { return stays(path) ? -1 : FileSystem::rmdir(path); }

private:
    bool stays(const QByteArray& path) const {
        // Set before the answer is known. It matters only when the answer is yes and -1 is
        // returned; otherwise the base class makes the real call, which sets errno itself if it
        // fails.
        errno = EACCES;
        // The slash makes the last component match whole and not merely end in the same letters.
        return path.endsWith('/' + m_name);
    }
    QByteArray m_name;
};

// A clean-up of leftovers that could not remove one of them says so, also when the ones after it went.
TEST_F(RestoreTest, ALeftoverThatStaysIsToldEvenWhenTheLastOneWent) {
    // Each of the two leftovers stays once while the other can go. Whatever order they are removed
    // in, one of the rounds has a success after the failure, which must not cover it up.
    for (const char* stays : {".zarnik-restore-a", ".zarnik-restore-b"}) {
        SCOPED_TRACE(stays);
        freshFolder();
        writeFile(QStringLiteral(".zarnik-restore-a"), "a");
        // One leftover is a file and the other a folder, so both ways of removing are tried.
        ASSERT_TRUE(QDir().mkpath(filePath(QStringLiteral(".zarnik-restore-b"))));
        OneNameStays failing(stays);
        std::optional<Result<std::optional<QString>, Backup::BackupError>> finished;
        {
            const FileSystem::Use use(failing);
            finished = Backup::finishInterruptedRestore(dataDir());
        }
        ASSERT_FALSE(*finished) << (finished->value() ? finished->value()->toStdString() : std::string());
        EXPECT_TRUE(finished->error().description().contains(dataDir()))
            << finished->error().description().toStdString();
        // The item that would not go is still there, so the error describes the folder as it is.
        EXPECT_TRUE(QFileInfo::exists(filePath(QString::fromLatin1(stays))));
    }
}

// A recovery that cannot remove its journal says so and keeps the restore's folders, so that the next
// start ends it: the folder is then as it was.
TEST_F(RestoreTest, ARecoveryThatCannotRemoveItsJournalIsToldAndEndedLater) {
    const QString archive = otherArchive();
    freshFolder();
    const QStringList before = treeOf(dataDir());
    // Cut right after the old data.json went aside, so the folder has no data file and the
    // recovery has something to put back.
    cutRestore(dataDir(), workPath(QStringLiteral("copy")), archive, [](const QStringList& operations) {
        const int index = indexOf(operations, QStringLiteral("rename "), QStringLiteral("/data.json "));
        // Here the lookup's 0 means that no such rename was found; it is passed on as it is
        // instead of being turned into operation 1.
        return index == 0 ? 0 : index + 1;
    });
    // Proves that the cut fell inside the swap. If the folder were still whole, the comparison at
    // the end would hold without any recovery.
    ASSERT_NE(treeOf(dataDir()), before);
    OneNameStays failing(".zarnik-restore-journal");
    std::optional<Result<std::optional<QString>, Backup::BackupError>> finished;
    {
        const FileSystem::Use use(failing);
        finished = Backup::finishInterruptedRestore(dataDir());
    }
    // The items may be back already, but with the journal in place the work is not finished, and
    // calling it done would be wrong.
    ASSERT_FALSE(*finished) << finished->value().value_or(QString()).toStdString();
    EXPECT_TRUE(finished->error().description().contains(QStringLiteral(".zarnik-restore-journal")))
        << finished->error().description().toStdString();
    // Run on the ordinary file system, as a later start would be once the cause has gone. The
    // steps may have been undone before, so going through the journal again has to do no harm.
    const Result<std::optional<QString>, Backup::BackupError> later =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(later) << later.error().description().toStdString();
    EXPECT_TRUE(later.value() && later.value()->contains(QStringLiteral("возвращены на место")))
        << later.value().value_or(QString()).toStdString();
    // The full tree with hidden items: the journal and the folders of the restore have gone as
    // well.
    EXPECT_EQ(treeOf(dataDir()), before);
}

// An aside folder of a restore that still holds old items, whose journal is gone (removed by hand or by
// a sync tool): nothing is deleted; the folder stays and is named once.
TEST_F(RestoreTest, AnAsideFolderWithoutItsJournalIsKeptAndNamedOnce) {
    freshFolder();
    const QByteArray oldData = readFile(QStringLiteral("data.json"));
    const QString aside = QStringLiteral(".zarnik-restore-0F1E2D3C");
    ASSERT_TRUE(QDir().mkpath(filePath(aside)));
    // The token repeats the ending of the folder's name, which marks the folder as one that a
    // restore made.
    writeFile(aside + QStringLiteral("/.zarnik-restore-token"), "aside 0F1E2D3C");
    // Moved, not copied: the aside folder now holds the only copy of the old data file, and
    // removing the folder as a leftover would lose it.
    ASSERT_TRUE(
        QFile::rename(filePath(QStringLiteral("data.json")), filePath(aside + QStringLiteral("/data.json"))));
    // Without a journal there are no steps to undo, but the folder alone is enough to make the
    // next start look.
    EXPECT_TRUE(Backup::hasInterruptedRestore(dataDir()));
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(finished) << finished.error().description().toStdString();
    ASSERT_TRUE(finished.value());
    EXPECT_TRUE(finished.value()->contains(filePath(aside))) << finished.value()->toStdString();
    EXPECT_EQ(readFile(aside + QStringLiteral("/data.json")), oldData);
    // The folder is still there and yet no longer counts as unfinished work; otherwise each start
    // would tell of it again.
    EXPECT_FALSE(Backup::hasInterruptedRestore(dataDir()));
    const Result<std::optional<QString>, Backup::BackupError> again =
        Backup::finishInterruptedRestore(dataDir());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.value());
    // Checked once more after the second start, which must not take the folder, already told of,
    // for something to clear away.
    EXPECT_EQ(readFile(aside + QStringLiteral("/data.json")), oldData);
}

} // namespace
