// Lock files of every kind, with real processes of the program run as a user without privileges (the
// file modes hold for them): what no living process holds is taken over where it can be removed, and
// what cannot be read or removed is named in the refusal. Nothing ever waits on opening a lock.

#include "cli/CommandRunner.h"
#include "model/DataFolderLock.h"
#include "model/RecordCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Who the program runs as when the test is root: root passes every file mode.
constexpr uid_t kUser = 65534;

// Keeps a data folder with one invoice and runs the program on it. When the test is root, the
// folders and the data go to kUser and run() starts the program as that user; otherwise the
// program runs as the test's own user and nothing changes hands.
class LockFileKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // QTemporaryDir makes its folder for the owner alone. When the test is root, kUser is not
        // that owner and needs read and search rights for others to reach the folders inside.
        ASSERT_TRUE(QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther));
        for (const char* name : {"data", "run", "home"}) {
            ASSERT_TRUE(QDir().mkdir(path(QString::fromLatin1(name))));
        }
        ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("run")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        Invoice invoice;
        invoice.number = QStringLiteral("1");
        data.invoices.append(invoice);
        QFile out(dataFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeAppData(data));
        // Closed explicitly so that the buffered bytes are in the file before the program reads
        // it.
        out.close();
        for (const QString& item : {path(QStringLiteral("data")), path(QStringLiteral("run")),
                                    path(QStringLiteral("home")), dataFile()}) {
            giveToUser(item);
        }
    }

    static bool asRoot() { return ::geteuid() == 0; }
    // lchown changes the item itself and does not follow a link. Returns nothing because ASSERT
    // needs a void function.
    static void giveToUser(const QString& item) {
        if (asRoot()) {
            ASSERT_EQ(::lchown(QFile::encodeName(item).constData(), kUser, kUser), 0);
        }
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QString dataFile() const {
        return QDir(path(QStringLiteral("data"))).filePath(QStringLiteral("data.json"));
    }
    // The name comes from DataFolderLock, so the lock files made here lie where the program looks
    // for its own.
    QString lockPath() const {
        return QDir(path(QStringLiteral("data"))).filePath(DataFolderLock::fileName());
    }

    // The program as the user without privileges.
    CommandRun run(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARNIK_DATA_DIR"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"),
                   QStringLiteral("zarnik-test-") + QUuid::createUuid().toString(QUuid::Id128));
        QProcess process;
        process.setProcessEnvironment(env);
        QStringList command = QStringList{QStringLiteral(ZARNIK_BINARY)} + args;
        // setpriv sets the user and group and drops the extra groups, then starts the program in
        // its place. The "--" ends its own options, so "--duplicate" goes to the program.
        if (asRoot()) {
            command =
                QStringList{QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                            QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                command;
            process.start(QStringLiteral("setpriv"), command);
        } else {
            // start() takes the list by reference, so it sees it without the program's name
            // whichever argument is evaluated first.
            process.start(command.takeFirst(), command);
        }
        // Running out of time is itself a failure of the test: opening a FIFO without care blocks
        // until someone opens its other end.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program waited on the lock";
            return {};
        }
        // A crash gives -1, which matches neither 0 nor 1, the statuses the test expects.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // A lock file of another user (of root, when the test is root) that nobody may read, made long ago.
    void unreadableLock() const {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("4194000\nzarnik\nhost\n");
        file.close();
        // An empty set of permissions is mode 0. It comes after the writing, since a user who is
        // not root could not open the file afterwards.
        ASSERT_TRUE(QFile::setPermissions(lockPath(), {}));
        settled();
    }
    void settled() const {
        // Both times, of access and of modification, become one second after the start of 1970.
        // This has to follow the writing, which would renew the modification time.
        const struct timeval old[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::lutimes(QFile::encodeName(lockPath()).constData(), old), 0);
    }
    // Adding or removing a name needs write permission on the folder, whatever the file's own
    // mode. Without it a lock can still be found and, if its mode allows, read, but not removed.
    void readOnlyFolder() const {
        ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("data")), QFile::ReadOwner | QFile::ExeOwner |
                                                                            QFile::ReadOther |
                                                                            QFile::ExeOther));
    }

    QTemporaryDir m_root;
};

// Each case makes one kind of lock and runs "--duplicate 1". A lock taken over means status 0, no
// message, no lock left and one more invoice; a refusal means status 1, the expected message, the
// lock still there and the data unchanged to the byte.
TEST_F(LockFileKindsTest, WhatNoProcessHoldsIsTakenOverAndWhatCannotBeRemovedIsNamed) {
    // Tried out with the command "true" first; a result other than 0, also when setpriv cannot be
    // started, skips the test. Without root, setpriv is not needed and not tried.
    if (asRoot() && QProcess::execute(QStringLiteral("setpriv"),
                                      {QStringLiteral("--reuid=65534"), QStringLiteral("true")}) != 0) {
        GTEST_SKIP()
            << "setpriv cannot run the program as a user without privileges, and root passes every file mode";
    }
    // Lives outside the table because the lambda captures it by reference and it must go on
    // listening while the program runs.
    QLocalServer socket;
    int holding = -1;
    const QString refused = QStringLiteral("Не удалось занять папку данных: ");
    const struct {
        const char* what;
        std::function<void()> make;
        bool taken;
        QString err; // the refusal, or how it starts when it ends with the wait
    } cases[] = {
        {"a FIFO",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0644), 0); },
         true,
         {}},
        {"a socket", [&] { ASSERT_TRUE(socket.listen(lockPath())); }, true, {}},
        {"another user's file nobody may read", [&] { unreadableLock(); }, true, {}},
        {"a folder with a file in it",
         [&] { ASSERT_TRUE(QDir().mkpath(QDir(lockPath()).filePath(QStringLiteral("inside")))); }, false,
         refused + QStringLiteral("«%1» — не файл блокировки\n").arg(lockPath())},
        {"a lock of a process that ended, in a read-only folder",
         [&] {
             // The file is readable and belongs to the program's user, so the folder's mode is the
             // one thing in the way of removing it.
             QFile file(lockPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("4194000\nzarnik\nhost\n");
             file.close();
             giveToUser(lockPath());
             settled();
             // The folder's mode comes last: a test that is not root could not create the lock in
             // it afterwards.
             readOnlyFolder();
         },
         false, refused + QStringLiteral("папка данных только для чтения\n")},
        {"a FIFO in a read-only folder",
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0644), 0);
             readOnlyFolder();
         },
         false, refused + QStringLiteral("папка данных только для чтения\n")},
        {"an unreadable lock in a read-only folder",
         [&] {
             // Here the refusal names the file and not the folder, unlike the two cases before,
             // where the folder is named as read-only.
             unreadableLock();
             readOnlyFolder();
         },
         false, refused + QStringLiteral("нет прав на файл блокировки «%1»\n").arg(lockPath())},
        {"an unreadable lock a living process holds",
         [&] {
             QFile file(lockPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The lock belongs to this descriptor, so closing the QFile below does not release
             // it. unreadableLock() truncates the same file instead of making a new one, and a
             // later change of mode does not touch an open descriptor. O_CLOEXEC keeps the program
             // from inheriting it.
             holding = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(holding, 0);
             ASSERT_EQ(::flock(holding, LOCK_EX | LOCK_NB), 0);
             file.close();
             unreadableLock();
         },
         false,
         // Named by the system's table of locks, though its file cannot be read.
         QStringLiteral("Данные заняты другой командой Зарник (процесс %1, файл «%2»)")
             .arg(QString::number(QCoreApplication::applicationPid()), lockPath())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh each round, because a taken lock lets the duplicate be saved: the three
        // taken cases bring the count from 1 to 2, 3 and 4, and the refused ones leave it at 4.
        QFile data(dataFile());
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        const QByteArray stored = data.readAll();
        data.close();
        c.make();
        const CommandRun result = run({QStringLiteral("--duplicate"), QStringLiteral("1")});
        EXPECT_EQ(result.status, c.taken ? 0 : 1) << result.err.toStdString();
        if (c.taken) {
            EXPECT_EQ(result.err, QString());
            // exists() follows links and is false for one that leads nowhere, so isSymLink() is
            // asked as well.
            EXPECT_FALSE(QFileInfo(lockPath()).exists() || QFileInfo(lockPath()).isSymLink())
                << "left behind";
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(decodeAppData(data.readAll()).invoices.size(),
                      decodeAppData(stored).invoices.size() + 1);
            data.close();
        } else {
            EXPECT_TRUE(result.err.startsWith(c.err)) << result.err.toStdString();
            EXPECT_TRUE(QFileInfo(lockPath()).exists()) << "removed though it was refused";
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(data.readAll(), stored);
            data.close();
        }
        // Closing the descriptor releases the lock; -1 keeps later rounds from closing that number
        // again.
        if (holding >= 0) {
            ::close(holding);
            holding = -1;
        }
        socket.close();
        // The folder must be writable again before the clean-up, or a test that is not root could
        // not remove the lock.
        ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("data")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther));
        // The first call clears the case of a folder with something in it, the second a file or a
        // FIFO. Where the lock was taken over nothing is left, so the results are not checked.
        QDir(lockPath()).removeRecursively();
        QFile::remove(lockPath());
    }
}

} // namespace
