// One writer per data folder, with real processes of the program on a temporary data folder: a window
// that holds the folder, commands that write and commands that only read.

#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "model/DataFolderLock.h"
#include "model/RecordCoding.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace {

// A temporary data folder with one invoice "1", and a runtime folder of the test's own that the
// program and this test share (the window listens there).
class FolderLockTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid() && m_files.isValid());
        m_formerRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        data.settings.autoBackup.folder = m_files.filePath(QStringLiteral("archives"));
        Invoice invoice;
        invoice.number = QStringLiteral("1");
        data.invoices.append(invoice);
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
    }

    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        qputenv("XDG_RUNTIME_DIR", m_formerRuntime);
        TempDataDirTest::TearDown();
    }

    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    QString file(const QString& name, const QByteArray& bytes = {}) const {
        const QString path = m_files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    static CommandRun run(const QStringList& args) { return runZarnik(args, environment()); }

    // The window application on the folder, once it holds it and listens.
    void startWindow() { startWindowHolding(m_window, environment(), dataDir()); }

    qint64 windowPid() const { return m_window.processId(); }

    QStringList folderItems() const {
        return QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList invoiceNumbers() const {
        QStringList numbers;
        for (const Invoice& invoice : decodeAppData(readFile(QStringLiteral("data.json"))).invoices) {
            numbers.append(invoice.number);
        }
        return numbers;
    }

    QString outPath(const QString& name) const { return m_files.filePath(name); }

    // Every kind of reading command on invoice "1", each expected to work.
    void runReadingCommands() const {
        struct Reading {
            QStringList args;
            QString out;
        };
        const QString pdf = outPath(QStringLiteral("1.pdf"));
        const QString note = outPath(QStringLiteral("torg12.pdf"));
        const Reading reading[] = {
            {{QStringLiteral("--render"), QStringLiteral("1"), pdf}, QStringLiteral("OK: ") + pdf + u'\n'},
            {{QStringLiteral("--render-torg12"), QStringLiteral("1"), note},
             QStringLiteral("OK: ") + note + u'\n'},
            {{QStringLiteral("--strip-vat")}, QStringLiteral("Снято ставок НДС: 0\n")},
            {{QStringLiteral("--ai-intent"), QStringLiteral("привет")},
             QStringLiteral("INTENT: нет (обычный генератор счёта)\n")},
        };
        for (const Reading& c : reading) {
            SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
            const CommandRun result = run(c.args);
            EXPECT_EQ(result.status, 0) << result.err.toStdString();
            EXPECT_EQ(result.out, c.out);
            // A reader neither saves nor says that it did not.
            EXPECT_FALSE(result.err.contains(QStringLiteral("сохран"))) << result.err.toStdString();
        }
        const QString archives = outPath(QStringLiteral("archives-out"));
        ASSERT_TRUE(QDir().mkpath(archives));
        const CommandRun backup = run({QStringLiteral("--backup"), archives});
        EXPECT_EQ(backup.status, 0) << backup.err.toStdString();
        EXPECT_FALSE(backup.err.contains(QStringLiteral("сохран"))) << backup.err.toStdString();
    }

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_files;
    QByteArray m_formerRuntime;
    QProcess m_window;
};

const QString kStatement = QStringLiteral("1CClientBankExchange\nКонецФайла\n");

TEST_F(FolderLockTest, WhileTheWindowHoldsTheFolderWritingCommandsWriteNothingAndReadingOnesRun) {
    startWindow();
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const QStringList items = folderItems();
    const QString refusal =
        QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n")
            .arg(windowPid());
    const QList<QStringList> writing = {
        {QStringLiteral("--duplicate"), QStringLiteral("1")},
        {QStringLiteral("--import-invoices"), file(QStringLiteral("invoices.json"), "[]")},
        {QStringLiteral("--import-partners"), file(QStringLiteral("partners.csv"), "ИНН;Название\n")},
        {QStringLiteral("--import-kv7"), file(QStringLiteral("backup.kv7"), "x")},
        {QStringLiteral("--import-payments"), file(QStringLiteral("in.txt"), kStatement.toUtf8())},
        {QStringLiteral("--import-expenses"), file(QStringLiteral("out.txt"), kStatement.toUtf8())},
        {QStringLiteral("--strip-vat"), QStringLiteral("--apply")},
        {QStringLiteral("--import-org"), file(QStringLiteral("card.txt"), "ИНН 7701234567\n")},
        {QStringLiteral("--restore"), file(QStringLiteral("archive.zip"), "PK")},
    };
    for (const QStringList& args : writing) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CommandRun result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, refusal);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
        EXPECT_EQ(folderItems(), items);
    }
    runReadingCommands();
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

// A command that only reads holds no lock, so it may run beside a writer: what loading makes of an
// older data file stays in its memory. The next writer makes the same change and saves it.
TEST_F(FolderLockTest, ReadingCommandsLeaveAnOlderDataFileAsItIs) {
    AppData data;
    data.paymentsMigrationDone = data.vatMigrationDone = true;
    data.partialPaidMigrationDone = false;
    Invoice invoice;
    invoice.number = QStringLiteral("1");
    InvoiceLine line;
    line.name = QStringLiteral("Пакет");
    line.price = 1000;
    invoice.lines = {line};
    invoice.status = InvoiceStatus::Paid;
    Payment part;
    part.amount = 400;
    invoice.payments = QList<Payment>{part};
    data.invoices.append(invoice);
    writeFile(QStringLiteral("data.json"), encodeAppData(data));
    const QByteArray before = readFile(QStringLiteral("data.json"));

    runReadingCommands();
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);

    const CommandRun duplicate = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(duplicate.status, 0) << duplicate.err.toStdString();
    const AppData migrated = decodeAppData(readFile(QStringLiteral("data.json")));
    EXPECT_TRUE(migrated.partialPaidMigrationDone);
    ASSERT_FALSE(migrated.invoices.isEmpty());
    EXPECT_EQ(migrated.invoices.first().status, InvoiceStatus::PartiallyPaid);
}

// Temporaries of interrupted saves are removed by whoever takes the folder, and only then: a window or a
// command that reads, or one refused, leaves them, as they may be the holder's own save under way.
TEST_F(FolderLockTest, TheProcessThatTakesTheFolderRemovesTheTemporariesOfDeadWriters) {
    const QStringList temporaries = {QStringLiteral("data.json.0a1b2c"), QStringLiteral("data.json.ffffff")};
    // Not the store's: other names, other digits, other lengths.
    const QStringList others = {QStringLiteral("data.json.0A1B2C"), QStringLiteral("data.json.12345"),
                                QStringLiteral("data.json.1234567"), QStringLiteral("notes.json.0a1b2c"),
                                QStringLiteral("data.json.bak")};
    const auto plant = [&] {
        for (const QString& name : temporaries + others) {
            writeFile(name, "{");
        }
    };
    const auto present = [&](const QStringList& names) {
        const QStringList items = folderItems();
        return std::all_of(names.cbegin(), names.cend(),
                           [&](const QString& name) { return items.contains(name); });
    };
    const auto absent = [&](const QStringList& names) {
        const QStringList items = folderItems();
        return std::none_of(names.cbegin(), names.cend(),
                            [&](const QString& name) { return items.contains(name); });
    };

    plant();
    EXPECT_EQ(run({QStringLiteral("--render"), QStringLiteral("1"), outPath(QStringLiteral("1.pdf"))}).status,
              0);
    EXPECT_TRUE(present(temporaries)) << "a command that reads removed them";

    const CommandRun duplicate = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(duplicate.status, 0) << duplicate.err.toStdString();
    EXPECT_TRUE(absent(temporaries)) << folderItems().join(u' ').toStdString();
    EXPECT_TRUE(present(others));

    plant();
    startWindow();
    EXPECT_TRUE(absent(temporaries)) << "the window left them";
    EXPECT_TRUE(present(others));
    plant();
    EXPECT_EQ(run({QStringLiteral("--duplicate"), QStringLiteral("1")}).status, 1);
    EXPECT_EQ(run({QStringLiteral("--render"), QStringLiteral("1"), outPath(QStringLiteral("1.pdf"))}).status,
              0);
    EXPECT_TRUE(present(temporaries)) << "removed beside the window's own saves";
}

// A lock whose process has ended is taken over; the command's own lock goes when it ends.
TEST_F(FolderLockTest, ALockLeftByADeadProcessIsTakenOver) {
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    writeFile(DataFolderLock::fileName(),
              QByteArray::number(deadPid) + "\nzarnik\n" + QSysInfo::machineHostName().toUtf8() + "\n");

    const CommandRun result = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(invoiceNumbers().size(), 2);
    EXPECT_FALSE(folderItems().contains(DataFolderLock::fileName()));
}

// A lock file no process holds locks nothing, whatever it says or is: what a crash between making the
// file and writing it leaves, what a repair of the file system leaves, or a lock made on another machine
// of a folder synced from there.
TEST_F(FolderLockTest, ALockFileNoProcessHoldsIsTakenOver) {
    const QString lock = filePath(DataFolderLock::fileName());
    const QByteArray elsewhere =
        QByteArray::number(QCoreApplication::applicationPid()) + "\nzarnik\nelsewhere\n";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"an empty file", [&] { writeFile(DataFolderLock::fileName(), QByteArray()); }},
        {"garbage", [&] { writeFile(DataFolderLock::fileName(), QByteArray("\x01\xff garbage", 10)); }},
        {"another machine's lock of a living process id",
         [&] { writeFile(DataFolderLock::fileName(), elsewhere); }},
        {"a link to nowhere", [&] { ASSERT_TRUE(QFile::link(filePath(QStringLiteral("gone")), lock)); }},
        {"an empty folder", [&] { ASSERT_TRUE(QDir(dataDir()).mkdir(DataFolderLock::fileName())); }},
    };
    int expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Made long ago: only a file that has settled is judged.
        const struct timeval old[2] = {{1, 0}, {1, 0}};
        ::lutimes(QFile::encodeName(lock).constData(), old);
        const CommandRun result = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(invoiceNumbers().size(), ++expected);
        EXPECT_FALSE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
    }
    // One made just now is judged once it has settled, within the wait of a command.
    writeFile(DataFolderLock::fileName(), QByteArray());
    const CommandRun fresh = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(fresh.status, 0) << fresh.err.toStdString();
    EXPECT_EQ(invoiceNumbers().size(), ++expected);

    writeFile(DataFolderLock::fileName(), QByteArray());
    startWindow();
}

// A window whose lock file was removed (a clean-up tool, a sync client) still holds the folder: a command
// that takes a fresh lock asks its socket and writes nothing, and the window takes its lock again.
TEST_F(FolderLockTest, AWindowWhoseLockFileWasRemovedStillHoldsTheFolder) {
    QLocalServer listening;
    ASSERT_TRUE(listening.listen(DataFolderLock::windowServerPath(dataDir())));
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const CommandRun refused = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n")
                  .arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
    EXPECT_FALSE(folderItems().contains(DataFolderLock::fileName())) << "the refused command left its lock";
    listening.close();

    startWindow();
    ASSERT_TRUE(QFile::remove(filePath(DataFolderLock::fileName())));
    DataFolderLock probe(dataDir());
    const QDeadlineTimer deadline(60000);
    while (probe.holder() != windowPid()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the window never took its lock again";
        QThread::msleep(50);
    }
    EXPECT_EQ(run({QStringLiteral("--duplicate"), QStringLiteral("1")}).status, 1);
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

// A window and a command that reach one data folder by different paths, one through a link, meet at one
// socket: with the window's lock file gone, the command is still refused for the window.
TEST_F(FolderLockTest, AWindowReachedByAnotherPathStillHoldsTheFolder) {
    const QString link = outPath(QStringLiteral("link"));
    const QString linkToLink = outPath(QStringLiteral("link-to-link"));
    ASSERT_TRUE(QFile::link(dataDir(), link));
    ASSERT_TRUE(QFile::link(link, linkToLink));
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const struct {
        const char* what;
        QString window;
        QString command;
    } cases[] = {
        {"the command through a link", dataDir(), link},
        {"the window through a link", link, dataDir()},
        {"each through a link of its own", link, linkToLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLocalServer listening;
        ASSERT_TRUE(listening.listen(DataFolderLock::windowServerPath(c.window)));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZARNIK_DATA_DIR"), c.command);
        const CommandRun refused = runZarnik({QStringLiteral("--duplicate"), QStringLiteral("1")}, env);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(
            refused.err,
            QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n")
                .arg(QCoreApplication::applicationPid()));
        EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
        EXPECT_FALSE(folderItems().contains(DataFolderLock::fileName()));
    }
}

// Runs the program in a process namespace of its own, where the system names no process outside it (a
// sandboxed or containerised command beside a window on the host). Absent when the system makes no such
// namespace for this user.
std::optional<CommandRun> runInANamespaceOfItsOwn(const QStringList& args, const QProcessEnvironment& env) {
    const QStringList unshare = {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                 QStringLiteral("--pid"), QStringLiteral("--fork"),
                                 QStringLiteral("--mount-proc")};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), unshare + QStringList{QStringLiteral("/bin/true")});
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("unshare"), unshare + QStringList{QStringLiteral(ZARNIK_BINARY)} + args);
    // A bound far above a refused command's run, however loaded the machine.
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end in its namespace: " << args.join(u' ').toStdString();
        return CommandRun{};
    }
    return CommandRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      QString::fromUtf8(process.readAllStandardOutput()),
                      QString::fromUtf8(process.readAllStandardError())};
}

// A window whose process the system does not name to the command (0: it is in another namespace) is
// told without a process id.
TEST_F(FolderLockTest, AWindowWhoseProcessTheSystemHidesIsToldWithoutOne) {
    const QByteArray before = readFile(QStringLiteral("data.json"));
    QLocalServer listening;
    const struct {
        const char* what;
        std::function<void()> hold;
        std::function<void()> release;
    } cases[] = {
        {"a window whose lock file was removed",
         [&] { ASSERT_TRUE(listening.listen(DataFolderLock::windowServerPath(dataDir()))); },
         [&] { listening.close(); }},
        {"a window that holds its lock", [&] { startWindow(); }, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.hold();
        const std::optional<CommandRun> refused =
            runInANamespaceOfItsOwn({QStringLiteral("--duplicate"), QStringLiteral("1")}, environment());
        if (!refused) {
            GTEST_SKIP() << "the system makes no process namespace here";
        }
        EXPECT_EQ(refused->status, 1);
        EXPECT_EQ(refused->err,
                  QStringLiteral("Данные открыты в окне Зарник: закройте его и повторите команду\n"));
        EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
        c.release();
    }
    EXPECT_EQ(DataFolderLock(dataDir()).holder(), windowPid()) << "the refused command took the lock";
}

// A command that holds the folder longer than another one waits: the other writes nothing and says so.
TEST_F(FolderLockTest, ACommandThatHoldsTheFolderTooLongIsWaitedForThenReported) {
    DataFolderLock held(dataDir());
    ASSERT_EQ(held.tryLock(), DataFolderLock::Taking::Taken);
    const QByteArray before = readFile(QStringLiteral("data.json"));

    const CommandRun result = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              QStringLiteral("Данные заняты другой командой Зарник (процесс %1, файл «%2»): повторите "
                             "команду, когда она закончится\n")
                  .arg(QString::number(QCoreApplication::applicationPid()), held.filePath()));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

// A window started while a command holds the folder opens once the command is done.
TEST_F(FolderLockTest, AWindowStartedWhileACommandWritesOpensAfterIt) {
    auto held = std::make_unique<DataFolderLock>(dataDir());
    ASSERT_EQ(held->tryLock(), DataFolderLock::Taking::Taken);
    QProcess window;
    window.setProcessEnvironment(environment());
    window.start(QStringLiteral(ZARNIK_BINARY), {});
    ASSERT_TRUE(window.waitForStarted(30000));
    EXPECT_FALSE(DataFolderLock::heldByWindow(dataDir()));
    held.reset();
    const QDeadlineTimer deadline(60000);
    while (!DataFolderLock::heldByWindow(dataDir()) && !deadline.hasExpired() &&
           window.state() == QProcess::Running) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(DataFolderLock::heldByWindow(dataDir())) << window.readAllStandardError().toStdString();
    window.kill();
    window.waitForFinished();
}

// Two commands that write at once: the second waits for the first and works on what it wrote.
TEST_F(FolderLockTest, TwoLoopsOfDuplicatesLoseNoCopy) {
    constexpr int kRuns = 50;
    const auto loop = [](QList<int>* statuses, QStringList* errors) {
        for (int i = 0; i < kRuns; ++i) {
            const CommandRun result = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
            statuses->append(result.status);
            if (result.status != 0) {
                errors->append(result.err);
            }
        }
    };
    QList<int> first;
    QList<int> second;
    QStringList firstErrors;
    QStringList secondErrors;
    std::thread one(loop, &first, &firstErrors);
    std::thread other(loop, &second, &secondErrors);
    one.join();
    other.join();

    EXPECT_EQ(first.count(0) + second.count(0), 2 * kRuns)
        << (firstErrors + secondErrors).join(u'\n').toStdString();
    const QStringList numbers = invoiceNumbers();
    EXPECT_EQ(numbers.size(), 1 + 2 * kRuns);
    EXPECT_EQ(QSet<QString>(numbers.cbegin(), numbers.cend()).size(), numbers.size());
}

} // namespace
