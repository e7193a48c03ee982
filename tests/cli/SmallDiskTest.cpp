// The program on a data folder whose disk has little room: a restore of an archive from someone else.

#include "TestSupport.h"
#include "cli/SmallDisk.h"
#include "model/ArchiveTestSupport.h"
#include "model/RecordCoding.h"
#include "model/ZipForgery.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kDiskMegabytes = 32;

class SmallDiskTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        if (!smallDisksAvailable()) {
            GTEST_SKIP() << "this kernel gives no user namespaces, so no small disk of the test's own";
        }
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(QDir().mkpath(work(QStringLiteral("disk"))));
        ASSERT_TRUE(QDir().mkpath(work(QStringLiteral("after"))));
        writeFile(QStringLiteral("data.json"), dataWith(QStringLiteral("1")));
    }

    QString work(const QString& name) const { return m_work.filePath(name); }

    QByteArray dataWith(const QString& number) const {
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        data.settings.autoBackup.folder = work(QStringLiteral("safety"));
        Invoice invoice;
        invoice.number = number;
        data.invoices.append(invoice);
        return encodeAppData(data);
    }

    // Restores the archive into a copy of the data folder on the small disk, whose temporary folder is
    // there too; the data folder as it is afterwards lands in "after", and the script prints what was
    // left in the temporary folder.
    CommandRun restore(const QString& archive) const {
        const QString script = QStringLiteral("mkdir \"$0/data\" \"$0/tmp\" && mkdir -m 700 \"$0/run\" && cp "
                                              "-a \"$1/.\" \"$0/data/\" || exit 98\n"
                                              "ZARNIK_DATA_DIR=\"$0/data\" TMPDIR=\"$0/tmp\" "
                                              "XDG_RUNTIME_DIR=\"$0/run\" \"$2\" --restore \"$3\"\n"
                                              "status=$?\n"
                                              "cp -a \"$0/data/.\" \"$4/\" && ls -A \"$0/tmp\" || exit 98\n"
                                              "exit $status\n");
        return runOnSmallDisk(
            work(QStringLiteral("disk")), kDiskMegabytes, script,
            {dataDir(), QStringLiteral(ZARNIK_BINARY), archive, work(QStringLiteral("after"))},
            QProcessEnvironment::systemEnvironment());
    }

    QTemporaryDir m_work;
};

TEST_F(SmallDiskTest, AnArchiveLargerThanTheRoomLeftIsRefusedAndChangesNothing) {
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const QByteArray photo(kDiskMegabytes / 2 * 1024 * 1024, '\0');
    const struct {
        const char* what;
        bool forged;
    } cases[] = {{"sizes as they are", false}, {"sizes stated as 10 bytes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = work(QStringLiteral("archive.zip"));
        QDir(work(QStringLiteral("after"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(work(QStringLiteral("after"))));
        writeZip(archive, {{QStringLiteral("data.json"), dataWith(QStringLiteral("7"))},
                           {QStringLiteral("photos/1.png"), photo},
                           {QStringLiteral("photos/2.png"), photo},
                           {QStringLiteral("photos/3.png"), photo}});
        if (c.forged) {
            for (const char* name : {"photos/1.png", "photos/2.png", "photos/3.png"}) {
                stateUnpackedSize(archive, QString::fromLatin1(name), 10);
            }
        }
        const CommandRun run = restore(archive);
        EXPECT_EQ(run.status, 1);
        const QString refusal =
            QStringLiteral("ОШИБКА: Не удалось распаковать архив «%1»: на диске нет места (свободно ")
                .arg(archive);
        EXPECT_TRUE(run.err.startsWith(refusal)) << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << "the temporary folder is left empty";
        const QDir after(work(QStringLiteral("after")));
        EXPECT_EQ(after.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("data.json")});
        QFile data(after.filePath(QStringLiteral("data.json")));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_EQ(data.readAll(), before);
    }
}

} // namespace
