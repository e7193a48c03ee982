// The data folder's lock in one process: what it takes over, what it leaves, and what it counts as its
// own.

#include "model/DataFolderLock.h"

#include "FaultyFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString folder() const { return m_dir.path(); }
    QString lockPath() const { return QDir(folder()).filePath(DataFolderLock::fileName()); }
    void writeLock(const QByteArray& bytes) const {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Dated `age` seconds ago (ahead when negative).
    void age(time_t seconds) const {
        const time_t when = std::time(nullptr) - seconds;
        const struct timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::lutimes(QFile::encodeName(lockPath()).constData(), times), 0);
    }
    bool lockItemPresent() const {
        return QFileInfo(lockPath()).exists() || QFileInfo(lockPath()).isSymLink();
    }

    QTemporaryDir m_dir;
};

// A lock file is made before its maker takes its flock: one that is not held is judged only once it
// has settled, whichever way its date is off.
TEST_F(DataFolderLockTest, AnUnheldLockFileIsTakenOverOnlyOnceItHasSettled) {
    const struct {
        time_t age;
        bool taken;
    } cases[] = {{0, false}, {1, false}, {-1, false}, {3, true}, {3600, true}, {-3600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        writeLock("12345\nzarnik\nhost\n");
        age(c.age);
        DataFolderLock lock(folder());
        EXPECT_EQ(lock.tryLock(),
                  c.taken ? DataFolderLock::Taking::Taken : DataFolderLock::Taking::HeldElsewhere);
        EXPECT_EQ(lock.holder(), c.taken ? std::optional<qint64>(QCoreApplication::applicationPid())
                                         : std::optional<qint64>(12345));
        lock.unlock();
        QFile::remove(lockPath());
    }
}

// The window's lock file removed and another holder's put in its place: that one is not the window's,
// and stays; once it goes the window takes the folder again.
TEST_F(DataFolderLockTest, ALockFileAnotherHolderPutInItsPlaceIsNotCountedAsItsOwn) {
    DataFolderLock window(folder());
    ASSERT_EQ(window.tryLock(), DataFolderLock::Taking::Taken);
    EXPECT_TRUE(window.keep());
    ASSERT_TRUE(QFile::remove(lockPath()));
    DataFolderLock other(folder());
    ASSERT_EQ(other.tryLock(), DataFolderLock::Taking::Taken);
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(lockPath()).constData(), &before), 0);

    EXPECT_FALSE(window.keep());
    EXPECT_FALSE(window.isLocked());
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(lockPath()).constData(), &after), 0)
        << "the other's lock was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(other.keep());

    other.unlock();
    EXPECT_FALSE(lockItemPresent());
    EXPECT_TRUE(window.keep());
    EXPECT_TRUE(lockItemPresent());
    // Letting go of a lock whose file is another's leaves that file.
    ASSERT_TRUE(QFile::remove(lockPath()));
    ASSERT_EQ(other.tryLock(), DataFolderLock::Taking::Taken);
    window.unlock();
    EXPECT_TRUE(lockItemPresent());
    EXPECT_TRUE(other.keep());
}

// What no lock ever makes holds nothing, whatever its age: taken over at once, never waited on.
TEST_F(DataFolderLockTest, WhatIsNoLockFileIsTakenOverWhereItCanBeRemoved) {
    QLocalServer socket;
    const struct {
        const char* what;
        std::function<void()> make;
        DataFolderLock::Taking taking;
        QString reason;
    } cases[] = {
        {"a FIFO",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0644), 0); },
         DataFolderLock::Taking::Taken,
         {}},
        {"a socket", [&] { ASSERT_TRUE(socket.listen(lockPath())); }, DataFolderLock::Taking::Taken, {}},
        {"a link to nowhere",
         [&] { ASSERT_TRUE(QFile::link(QDir(folder()).filePath(QStringLiteral("gone")), lockPath())); },
         DataFolderLock::Taking::Taken,
         {}},
        {"an empty folder",
         [&] { ASSERT_TRUE(QDir().mkdir(lockPath())); },
         DataFolderLock::Taking::Taken,
         {}},
        {"a folder with a file in it",
         [&] { ASSERT_TRUE(QDir().mkpath(QDir(lockPath()).filePath(QStringLiteral("inside")))); },
         DataFolderLock::Taking::Unavailable, QStringLiteral("«%1» — не файл блокировки").arg(lockPath())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        DataFolderLock lock(folder());
        EXPECT_EQ(lock.tryLock(), c.taking);
        EXPECT_EQ(lock.unavailableReason(), c.reason);
        EXPECT_EQ(lock.isLocked(), c.taking == DataFolderLock::Taking::Taken);
        EXPECT_TRUE(lockItemPresent());
        if (c.taking == DataFolderLock::Taking::Taken) {
            EXPECT_TRUE(QFileInfo(lockPath()).isFile() && !QFileInfo(lockPath()).isSymLink());
            EXPECT_EQ(lock.holder(), QCoreApplication::applicationPid());
        }
        lock.unlock();
        socket.close();
        QDir(lockPath()).removeRecursively();
        QFile::remove(lockPath());
    }
}

// A lock another holder has is left alone, and its holder named.
TEST_F(DataFolderLockTest, AHeldLockIsLeftAlone) {
    DataFolderLock held(folder());
    ASSERT_EQ(held.tryLock(), DataFolderLock::Taking::Taken);
    age(3600);
    DataFolderLock other(folder());
    EXPECT_EQ(other.tryLock(), DataFolderLock::Taking::HeldElsewhere);
    EXPECT_EQ(other.holder(), QCoreApplication::applicationPid());
    EXPECT_TRUE(held.keep());
}

// A lock file held by a living process that is no Zarnik (the file names a process long gone): the
// holder named is the one holding the file, not the one written in it.
TEST_F(DataFolderLockTest, TheHolderNamedIsTheProcessHoldingTheFile) {
    writeLock("999999999\nzarnik\nelsewhere\n");
    age(3600);
    QProcess holding;
    holding.start(QStringLiteral("flock"),
                  {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), lockPath(),
                   QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 600")});
    ASSERT_TRUE(holding.waitForStarted(30000));
    while (!holding.readAllStandardOutput().contains("held")) {
        ASSERT_TRUE(holding.waitForReadyRead(30000)) << holding.readAllStandardError().toStdString();
    }
    DataFolderLock lock(folder());
    EXPECT_EQ(lock.tryLock(), DataFolderLock::Taking::HeldElsewhere);
    EXPECT_EQ(lock.holder(), holding.processId());
    holding.kill();
    holding.waitForFinished();
    EXPECT_EQ(lock.holder(), 999999999) << "once it has let go, the file tells";
}

// A take-over whose Nth file operation fails, or at which it stops as a crash would, for every N until it
// ends by itself: the folder is taken whole (a lock file of this process, held) or not at all, and the
// next start takes it, leaving nothing else in the folder than the data file and its lock.
TEST_F(DataFolderLockTest, AFaultAtAnyStepOfATakeOverLeavesTheFolderToTheNextStart) {
    const QString dataFile = QDir(folder()).filePath(QStringLiteral("data.json"));
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"nothing", [] {}},
        {"the lock of a process that has ended",
         [&] {
             writeLock("999999999\nzarnik\nhost\n");
             age(3600);
         }},
        {"an empty lock file",
         [&] {
             writeLock("");
             age(3600);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0644), 0); }},
        {"a link to nowhere",
         [&] { ASSERT_TRUE(QFile::link(QDir(folder()).filePath(QStringLiteral("gone")), lockPath())); }},
        {"an empty folder", [&] { ASSERT_TRUE(QDir().mkdir(lockPath())); }},
    };
    const QStringList left{QStringLiteral("data.json"), DataFolderLock::fileName()};
    for (const auto& c : cases) {
        for (const FaultyFileSystem::Fault fault : kBothFaults) {
            for (int n = 1;; ++n) {
                SCOPED_TRACE(QStringLiteral("%1; %2 at file operation %3")
                                 .arg(QString::fromUtf8(c.what), QString::fromUtf8(faultName(fault)))
                                 .arg(n)
                                 .toStdString());
                ASSERT_LT(n, 100) << "the take-over never ends by itself";
                QDir(folder()).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(folder()));
                {
                    QFile data(dataFile);
                    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
                    QFile half(dataFile + QStringLiteral(".0a1b2c")); // what a writer that died left
                    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
                }
                c.make();
                FaultyFileSystem faulty(n, fault);
                DataFolderLock lock(folder());
                DataFolderLock::Taking taking{};
                {
                    const FileSystem::Use use(faulty);
                    taking = lock.tryLock();
                }
                const bool struck = faulty.struck();
                EXPECT_EQ(lock.isLocked(), taking == DataFolderLock::Taking::Taken);
                if (lock.isLocked()) {
                    EXPECT_EQ(lock.holder(), QCoreApplication::applicationPid());
                    EXPECT_TRUE(lock.keep());
                    DataFolderLock other(folder());
                    EXPECT_EQ(other.tryLock(), DataFolderLock::Taking::HeldElsewhere);
                }
                if (!struck) {
                    EXPECT_EQ(taking, DataFolderLock::Taking::Taken);
                    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot),
                              left);
                    break;
                }
                {
                    // The process ends; where it stopped, it removes nothing more.
                    const FileSystem::Use use(faulty);
                    lock.unlock();
                }
                // The next start, once what was left has settled.
                if (QFileInfo(lockPath()).isFile() && !QFileInfo(lockPath()).isSymLink()) {
                    age(3600);
                }
                DataFolderLock next(folder());
                EXPECT_EQ(next.tryLock(), DataFolderLock::Taking::Taken)
                    << next.unavailableReason().toStdString();
                EXPECT_EQ(next.holder(), QCoreApplication::applicationPid());
                EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot),
                          left);
            }
        }
    }
}

// This process counts the folder as held while its lock is held: not once the lock is let go or lost to a
// lock file put in its place, and again once it is taken back.
TEST_F(DataFolderLockTest, TheFolderCountsAsHeldHereOnlyWhileItsLockIsHeld) {
    const struct {
        const char* what;
        std::function<void(DataFolderLock&)> lose;
    } cases[] = {
        {"let go", [](DataFolderLock& lock) { lock.unlock(); }},
        {"its file replaced by another's",
         [this](DataFolderLock& lock) {
             ASSERT_TRUE(QFile::remove(lockPath()));
             writeLock("12345\nzarnik\nhost\n");
             EXPECT_FALSE(lock.keep());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(lockPath());
        EXPECT_FALSE(DataFolderLock::heldHere(folder()));
        DataFolderLock lock(folder());
        ASSERT_EQ(lock.tryLock(), DataFolderLock::Taking::Taken);
        EXPECT_TRUE(DataFolderLock::heldHere(folder()));
        EXPECT_TRUE(DataFolderLock::heldHere(folder() + QStringLiteral("/.")));

        c.lose(lock);
        EXPECT_FALSE(DataFolderLock::heldHere(folder()));
        QFile::remove(lockPath());
        EXPECT_TRUE(lock.keep());
        EXPECT_TRUE(DataFolderLock::heldHere(folder()));
        lock.unlock();
    }
}

// A folder reached through a link is the folder the link leads to: held here by whichever path it was
// taken and asked, and let go by whichever path it was taken. A folder beside it is not held.
TEST_F(DataFolderLockTest, AFolderHeldThroughALinkCountsAsHeldHere) {
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString real = QFileInfo(folder()).canonicalFilePath();
    const QString link = links.filePath(QStringLiteral("link"));
    const QString linkToLink = links.filePath(QStringLiteral("link-to-link"));
    const QString beside = links.filePath(QStringLiteral("beside"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::link(link, linkToLink));
    ASSERT_TRUE(QDir().mkpath(beside));
    const struct {
        const char* what;
        QString taken;
        QString asked;
    } cases[] = {
        {"taken through a link, asked by the folder", link, real},
        {"taken by the folder, asked through a link", real, link},
        {"taken and asked through links of their own", link, linkToLink},
        {"taken through a link to a link, asked by the folder", linkToLink, real},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DataFolderLock::heldHere(c.asked));
        DataFolderLock lock(c.taken);
        ASSERT_EQ(lock.tryLock(), DataFolderLock::Taking::Taken);
        EXPECT_TRUE(DataFolderLock::heldHere(c.asked));
        EXPECT_TRUE(DataFolderLock::heldHere(c.taken));
        EXPECT_FALSE(DataFolderLock::heldHere(beside));
        lock.unlock();
        EXPECT_FALSE(DataFolderLock::heldHere(c.asked));
        EXPECT_FALSE(DataFolderLock::heldHere(c.taken));
    }
}

} // namespace
