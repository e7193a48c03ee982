// A window started before its data folder could be reached, with real processes of the program: the
// folder that appears later (a link's stick plugged in, a stick mounted over the path) is read by the
// window, which answers for it at its socket, and nothing is written over its data.json unread.

#include "cli/CommandRunner.h"
#include "cli/SmallDisk.h"
#include "model/DataFolderLock.h"
#include "model/RecordCoding.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Three invoices and two counterparties: more than a window that started empty holds. The same bytes
// at each call.
const QByteArray& stickData() {
    // The lambda runs once, at the first call, and later calls return a reference to the same
    // array. The file put on the stick and the bytes expected at the end thus come from one
    // encoding, and the comparison never rests on two encodings being equal.
    static const QByteArray bytes = [] {
        AppData data;
        // The tests compare the file byte for byte after the window has read it, so the data is
        // stored with its migrations already marked as done.
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        for (const char* number : {"1", "2", "3"}) {
            Invoice invoice;
            invoice.number = QString::fromLatin1(number);
            data.invoices.append(invoice);
        }
        for (const char* name : {"ООО Ромашка", "ООО Лютик"}) {
            Counterparty counterparty;
            counterparty.name = QString::fromUtf8(name);
            data.counterparties.append(counterparty);
        }
        return encodeAppData(data);
    }();
    return bytes;
}

// A file that cannot be opened gives "(missing)" instead of an empty array, so a failed comparison
// tells an absent file from an empty one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class LateFolderTest : public ::testing::Test {
protected:
    // Sets up one environment for the window and the commands sent to it, so they agree on the
    // data folder and the runtime folder. Nothing is created at "data" here: the first test puts a
    // link there itself, and QFile::link fails when the name is taken.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("run")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("after"))));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("ZARNIK_DATA_DIR"), path(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        // The random id gives each test a value of its own, so two runs do not share a domain.
        m_env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"),
                     QStringLiteral("zarnik-test-") + QUuid::createUuid().toString(QUuid::Id128));
        // Qt's offscreen platform lets the window open on a machine without a display.
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The test asks the window's socket in the same runtime folder.
        m_formerRuntime = qgetenv("XDG_RUNTIME_DIR");
        // m_env reaches child processes only, while DataFolderLock::heldByWindow is called in this
        // process, so its own variable has to change too. TearDown puts the former value back.
        qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("run")).toUtf8());
    }

    // Runs after a failed ASSERT as well, so a window that an early return left running is ended
    // here and waited for.
    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        qputenv("XDG_RUNTIME_DIR", m_formerRuntime);
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QByteArray after(const QString& name) const {
        return contentOf(QDir(path(QStringLiteral("after"))).filePath(name));
    }

    // Declared first and so destroyed last: the folder is removed after m_window is gone.
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    QByteArray m_formerRuntime;
    QProcess m_window;
};

const QString kWindowRefusal =
    QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n");

// The QFile closes when the helper returns, so the bytes have left its buffer before a caller
// renames the file. A failed ASSERT ends this helper alone; the caller goes on with the failure
// recorded.
void writeWhole(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// The data folder is a link to a stick that is not plugged in when the window starts. The stick comes
// with its data.json in each order: the file inside the folder that appears, the folder first and the
// file at once, or the folder first, taken by the window, and the file after; the file by a rename or
// written in place.
TEST_F(LateFolderTest, AWindowWhoseLinkFindsItsStickLaterReadsItAndAnswersForIt) {
    // The order decides whether the window can meet a folder without data.json: not with
    // FileInFolder, perhaps for a moment with FolderThenFile, and for certain with
    // FolderTakenThenFile, where the file waits for the window's lock.
    enum class Order { FileInFolder, FolderThenFile, FolderTakenThenFile };
    const struct {
        const char* what;
        Order order;
        bool byRename;
    } cases[] = {
        {"the folder appears with its file", Order::FileInFolder, true},
        {"the folder, then at once the file written in place", Order::FolderThenFile, false},
        {"the folder, then at once the file by a rename", Order::FolderThenFile, true},
        {"the folder taken by the window, then the file written in place", Order::FolderTakenThenFile, false},
        {"the folder taken by the window, then the file by a rename", Order::FolderTakenThenFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString stick = path(QStringLiteral("stick"));
        const QString data = path(QStringLiteral("data"));
        // Each round starts without a stick: the former folder goes with its data.json and the
        // lock the killed window left, and the old link goes too, since a new one cannot be made
        // over it. In the first round there is nothing to remove, so the results are not checked.
        QDir(stick).removeRecursively();
        QDir(stick + QStringLiteral(".new")).removeRecursively();
        QFile::remove(data);
        // The link is made while its target is missing, so it leads nowhere until the round
        // creates the stick.
        ASSERT_TRUE(QFile::link(stick, data));
        m_window.setProcessEnvironment(m_env);
        m_window.start(QStringLiteral(ZARNIK_BINARY), {});
        ASSERT_TRUE(m_window.waitForStarted(30000));
        const QDeadlineTimer listening(60000);
        // Asks every 50 ms, for at most 60 seconds, through the link's path, which is the one the
        // window was given. If the window exits meanwhile, the test stops at once and shows its
        // standard error.
        while (!DataFolderLock::heldByWindow(data)) {
            ASSERT_FALSE(listening.hasExpired()) << "the window never listened";
            ASSERT_EQ(m_window.state(), QProcess::Running) << m_window.readAllStandardError().toStdString();
            QThread::msleep(50);
        }

        const QString dataFile = QDir(stick).filePath(QStringLiteral("data.json"));
        // With byRename the bytes are first written whole under ".part", so data.json appears
        // complete. Written in place, the name exists before its content does, and the window may
        // look at it in between.
        const auto putFile = [&](const QString& folder) {
            const QString file = QDir(folder).filePath(QStringLiteral("data.json"));
            if (!c.byRename) {
                writeWhole(file, stickData());
                return;
            }
            writeWhole(file + QStringLiteral(".part"), stickData());
            // POSIX rename changes the name in one step and would replace a data.json already
            // there, which QFile::rename refuses to do.
            ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".part")).constData(),
                               QFile::encodeName(file).constData()),
                      0);
        };
        // Made on the stick's own path rather than the link, and used here only to ask who holds
        // the folder.
        DataFolderLock probe(stick);
        const auto waitForTheWindowsLock = [&] {
            const QDeadlineTimer locked(60000);
            // Compared with the window's process id, so a lock held by another process does not
            // end the wait.
            while (probe.holder() != m_window.processId()) {
                ASSERT_FALSE(locked.hasExpired()) << "the window never took the stick's folder";
                QThread::msleep(50);
            }
        };
        // The folder is filled under another name and then renamed, so it and its file appear at
        // the stick's path in the same step.
        if (c.order == Order::FileInFolder) {
            ASSERT_TRUE(QDir().mkdir(stick + QStringLiteral(".new")));
            putFile(stick + QStringLiteral(".new"));
            ASSERT_TRUE(QDir().rename(stick + QStringLiteral(".new"), stick));
        } else {
            ASSERT_TRUE(QDir().mkdir(stick));
            if (c.order == Order::FolderTakenThenFile) {
                waitForTheWindowsLock();
            }
            putFile(stick);
        }
        // Needed in every order before the commands run: without the window's lock on the folder,
        // "--duplicate" might find it free and change the data itself.
        waitForTheWindowsLock();

        // Invoice "3" exists in the stick's data alone, as the window started without any, so
        // status 0 shows that the stick has been read.
        const CommandRun editor = runZarnik({QStringLiteral("--editor"), QStringLiteral("3")}, m_env);
        EXPECT_EQ(editor.status, 0) << editor.err.toStdString();
        // A command that would change the data has to be refused while the window holds the
        // folder, and the text must carry this very window's process id.
        const CommandRun duplicate = runZarnik({QStringLiteral("--duplicate"), QStringLiteral("1")}, m_env);
        EXPECT_EQ(duplicate.status, 1);
        EXPECT_EQ(duplicate.err, kWindowRefusal.arg(m_window.processId()));
        EXPECT_EQ(contentOf(dataFile), stickData());
        // The file is compared once with the window alive and again after its end. kill() leaves
        // the window no chance to tidy up, which is why zarnik.lock is expected in the list below.
        m_window.kill();
        m_window.waitForFinished();
        EXPECT_EQ(contentOf(dataFile), stickData());
        // entryList sorts by name by default, so the two names can be compared as an ordered list;
        // a third file would make it fail.
        EXPECT_EQ(QDir(stick).entryList(QDir::Files),
                  QStringList({QStringLiteral("data.json"), QStringLiteral("zarnik.lock")}))
            << "a copy beside it, though nothing changed";
    }
}

// The data folder is a plain path, and a stick is mounted over it after the window started there.
TEST_F(LateFolderTest, AWindowWhoseFolderIsCoveredByAMountReadsTheMountedOne) {
    if (!smallDisksAvailable()) {
        GTEST_SKIP() << "this kernel gives no user namespaces, so no mount of the test's own";
    }
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("disk"))));
    // One invoice against the stick's three: the two files differ, so the last comparison with
    // stickData() tells which of them was kept.
    AppData first;
    first.paymentsMigrationDone = first.vatMigrationDone = first.partialPaidMigrationDone = true;
    Invoice invoice;
    invoice.number = QStringLiteral("1");
    first.invoices.append(invoice);
    const QString firstData = path(QStringLiteral("first.json"));
    const QString stickFile = path(QStringLiteral("stick.json"));
    // Each QFile closes at the end of its round, so both files are complete before the script is
    // given their paths.
    for (const auto& [file, bytes] :
         {std::pair{firstData, encodeAppData(first)}, std::pair{stickFile, stickData()}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QFile scriptFile(QStringLiteral(ZARNIK_CLI_SCRIPTS "/late_folder_mount.sh"));
    ASSERT_TRUE(scriptFile.open(QIODevice::ReadOnly)) << scriptFile.fileName().toStdString();
    const QString script = QString::fromUtf8(scriptFile.readAll());
    // The script takes its arguments by position: the data first in the folder, the stick's data,
    // the program, and the folder for results. It gets the system environment, not m_env, so the
    // data folder named in SetUp does not reach it.
    const CommandRun run =
        runOnSmallDisk(path(QStringLiteral("disk")), 8, script,
                       {firstData, stickFile, QStringLiteral(ZARNIK_BINARY), path(QStringLiteral("after"))},
                       QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(run.status, 0) << run.err.toStdString() << after(QStringLiteral("window.err")).toStdString();
    // The script leaves each exit status as a line of text, hence the comparison with "0\n" and
    // not with a number.
    EXPECT_EQ(after(QStringLiteral("editor.status")), "0\n")
        << after(QStringLiteral("editor.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("duplicate.status")), "1\n");
    // The start alone is compared, because the window's process id is not known to this test.
    EXPECT_TRUE(QString::fromUtf8(after(QStringLiteral("duplicate.err")))
                    .startsWith(QStringLiteral("Данные открыты в окне Зарник (процесс ")))
        << after(QStringLiteral("duplicate.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("data.json")), stickData());
    EXPECT_EQ(after(QStringLiteral("items")), "data.json\nzarnik.lock\n")
        << "a copy beside it, though nothing changed";
}

} // namespace
