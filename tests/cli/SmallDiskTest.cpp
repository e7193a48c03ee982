// The program on a data folder whose disk is full or has little room: a window that cannot make its
// lock file, and a restore of an archive from someone else.

#include "TestSupport.h"
#include "cli/SmallDisk.h"
#include "model/ArchiveTestSupport.h"
#include "model/RecordCoding.h"
#include "model/ZipForgery.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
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

    // Restores the archive into a copy of the data folder on a small disk of `megabytes`, whose
    // temporary folder is there too unless `temporary` names another; with `mountPoint`, that folder
    // of the data folder is a file system of its own. The data folder as it is afterwards lands in
    // "after", and the script prints what was left in the temporary folder.
    CommandRun restore(const QString& archive, int megabytes = kDiskMegabytes, const QString& temporary = {},
                       const QString& mountPoint = {}) const {
        const QString script = QStringLiteral(R"(mkdir "$0/data" && mkdir -m 700 "$0/run" || exit 98
if [ -n "$6" ]; then mkdir "$0/data/$6" && mount -t tmpfs -o size=4m zarnik-test "$0/data/$6" || exit 98; fi
cp -a "$1/." "$0/data/" || exit 98
tmp=${5:-$0/tmp}; mkdir -p "$tmp" || exit 98
ZARNIK_DATA_DIR="$0/data" TMPDIR="$tmp" XDG_RUNTIME_DIR="$0/run" "$2" --restore "$3"
status=$?
cp -a "$0/data/." "$4/" && ls -A "$tmp" || exit 98
exit $status
)");
        return runOnSmallDisk(work(QStringLiteral("disk")), megabytes, script,
                              {dataDir(), QStringLiteral(ZARNIK_BINARY), archive,
                               work(QStringLiteral("after")), temporary, mountPoint},
                              QProcessEnvironment::systemEnvironment());
    }

    // Starts a window on the data folder with the disk full, and runs the steps of the test beside it;
    // each step's status and standard error land in "after".
    CommandRun windowOnAFullDisk() const {
        const QString script = QStringLiteral(
            "mkdir \"$0/data\" && mkdir -m 700 \"$0/run\" && cp -a \"$1/.\" \"$0/data/\" || exit 98\n"
            "out=$3\n"
            "export ZARNIK_DATA_DIR=\"$0/data\" XDG_RUNTIME_DIR=\"$0/run\" QT_QPA_PLATFORM=offscreen\n"
            "cat /dev/zero > \"$0/fill\" 2>/dev/null\n"
            "\"$2\" 2>\"$out/window.err\" & window=$!\n"
            "until ls \"$0/run\"/zarnik-*.socket >/dev/null 2>&1; do\n"
            "  kill -0 $window 2>/dev/null || exit 90; sleep 0.05\n"
            "done\n"
            "step() { name=$1; shift; \"$@\" 2>\"$out/$name.err\"; echo $? >\"$out/$name.status\"; }\n"
            "step duplicate-on-full-disk \"$2\" --duplicate 1\n"
            "step second-window \"$2\"\n"
            "rm \"$0/fill\"\n"
            "until [ -s \"$0/data/zarnik.lock\" ]; do kill -0 $window 2>/dev/null || exit 91; sleep 0.05; "
            "done\n"
            "step duplicate-with-room \"$2\" --duplicate 1\n"
            "kill $window; wait $window\n"
            "cp \"$0/data/data.json\" \"$out/\"\n");
        return runOnSmallDisk(work(QStringLiteral("disk")), 1, script,
                              {dataDir(), QStringLiteral(ZARNIK_BINARY), work(QStringLiteral("after"))},
                              QProcessEnvironment::systemEnvironment());
    }

    QByteArray after(const QString& name) const {
        QFile file(QDir(work(QStringLiteral("after"))).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir m_work;
};

// Every entry of a folder, sub-folders included, with the bytes of each file.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool isFile = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
        contents.insert(QDir(folder).relativeFilePath(path),
                        isFile ? file.readAll() : QByteArray("(folder)"));
    }
    return contents;
}

// A window that cannot make its lock file says so and still holds the folder through its socket: a
// command writes nothing, a second start hands over, and once there is room the window takes its lock.
TEST_F(SmallDiskTest, AWindowStartedOnAFullDiskHoldsTheFolderThroughItsSocket) {
    const CommandRun run = windowOnAFullDisk();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(after(QStringLiteral("window.err")))
                    .contains(QStringLiteral("Не удалось занять папку данных: на диске нет места\n")))
        << after(QStringLiteral("window.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("duplicate-on-full-disk.status")), "1\n");
    EXPECT_EQ(QString::fromUtf8(after(QStringLiteral("duplicate-on-full-disk.err"))),
              QStringLiteral("Не удалось занять папку данных: на диске нет места\n"));
    EXPECT_EQ(after(QStringLiteral("second-window.status")), "0\n")
        << after(QStringLiteral("second-window.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("duplicate-with-room.status")), "1\n");
    EXPECT_TRUE(QString::fromUtf8(after(QStringLiteral("duplicate-with-room.err")))
                    .startsWith(QStringLiteral("Данные открыты в окне Зарник (процесс ")))
        << after(QStringLiteral("duplicate-with-room.err")).toStdString();
    EXPECT_EQ(decodeAppData(after(QStringLiteral("data.json"))).invoices.size(), 1);
}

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
            QStringLiteral("ОШИБКА: Не удалось распаковать архив «%1»: на диске нет места: ").arg(archive);
        EXPECT_TRUE(run.err.startsWith(refusal)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral(" МБ; папка данных не изменена\n")))
            << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << "the temporary folder is left empty";
        const QDir after(work(QStringLiteral("after")));
        EXPECT_EQ(after.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("data.json")});
        QFile data(after.filePath(QStringLiteral("data.json")));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_EQ(data.readAll(), before);
    }
}

// A restore that cannot finish leaves the data folder exactly as it was and says what failed: an
// archive larger than the data folder's disk while the temporary folder has room, and an item of the
// folder that cannot be moved (a file system of its own) once the swap has begun.
TEST_F(SmallDiskTest, ARestoreThatCannotFinishLeavesTheFolderAsItWas) {
    writeFileAt(filePath(QStringLiteral("itemphotos/old.png")), QByteArray(300 * 1024, 'o'));
    writeFile(QStringLiteral("stamp.png"), "stamp");
    writeFile(QStringLiteral("old.zip"), "kept");
    const QMap<QString, QByteArray> before = contentsOf(dataDir());
    const QByteArray photo(2 * 1024 * 1024, 'p');
    QList<ZipEntry> entries{{QStringLiteral("data.json"), dataWith(QStringLiteral("7"))},
                            {QStringLiteral("stamp.png"), "new stamp"}};
    for (int i = 1; i <= 6; ++i) {
        entries.append({QStringLiteral("itemphotos/p%1.png").arg(i), photo});
    }
    const QString archive = work(QStringLiteral("archive.zip"));
    writeZip(archive, entries);
    QTemporaryDir bigTemporary;
    ASSERT_TRUE(bigTemporary.isValid());
    const struct {
        const char* what;
        int megabytes;
        QString mountPoint;
        QString said;
    } cases[] = {
        {"12 MB of photos for a 10 MB disk", 10, QString(),
         QStringLiteral(
             "ОШИБКА: Не удалось распаковать архив «%1»: на диске нет места: нужно 13 МБ, свободно ")
             .arg(archive)},
        {"a folder that is a file system of its own", 32, QStringLiteral("itemphotos"),
         QStringLiteral("ОШИБКА: Не удалось переместить «")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(work(QStringLiteral("after"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(work(QStringLiteral("after"))));
        const CommandRun run = restore(archive, c.megabytes, bigTemporary.path(), c.mountPoint);
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.said)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("; папка данных не изменена\n")))
            << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << "the temporary folder is left empty";
        EXPECT_EQ(contentsOf(work(QStringLiteral("after"))), before);
    }
}

} // namespace
