// A data.json that another program puts at the path while the store saves, at any step of the save, is
// never written over: the save keeps it at the path (or finds it there afterwards) and the store takes
// it as an arrival. A rewrite in place that keeps the file's size and time is seen too.

#include "model/Store.h"

#include "NumberedInvoices.h"
#include "StderrCapture.h"
#include "model/FileSystem.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kDeadlineMs = 30000;

QByteArray readAll(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
}

void writeAll(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// How the other program puts its file at the path.
enum class Arrives {
    ByRename, // written beside and renamed over it (a sync tool, another computer)
    InPlace,  // written into the same file
};

void arrive(const QString& file, const QByteArray& bytes, Arrives how) {
    if (how == Arrives::InPlace) {
        writeAll(file, bytes);
        return;
    }
    const QString beside = file + QStringLiteral(".sync");
    writeAll(beside, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(file).constData()), 0);
}

// Passes every file operation on, and just before the Nth one lets another program put its file at
// the path. Optionally a file system without renameat2's flags, as NFS or an old FAT driver is.
class ArrivingFileSystem : public FileSystem {
public:
    ArrivingFileSystem(int at, std::function<void()> arrival, bool exchanges, bool links = true)
        : m_at(at)
        , m_arrival(std::move(arrival))
        , m_exchanges(exchanges)
        , m_links(links) {}

    bool arrived() const { return m_count.load() >= m_at; }

    int open(const QByteArray& path, int flags, mode_t mode) override {
        step();
        return FileSystem::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        step();
        return FileSystem::write(fd, data, size);
    }
    int fsync(int fd) override {
        step();
        return FileSystem::fsync(fd);
    }
    int fchmod(int fd, mode_t mode) override {
        step();
        return FileSystem::fchmod(fd, mode);
    }
    int rename(const QByteArray& from, const QByteArray& to) override {
        step();
        return FileSystem::rename(from, to);
    }
    int renameExchange(const QByteArray& from, const QByteArray& to) override {
        step();
        return m_exchanges ? FileSystem::renameExchange(from, to) : refuse();
    }
    int renameNoReplace(const QByteArray& from, const QByteArray& to) override {
        step();
        return m_exchanges ? FileSystem::renameNoReplace(from, to) : refuse();
    }
    int link(const QByteArray& from, const QByteArray& to) override {
        step();
        if (!m_links) {
            errno = EPERM;
            return -1;
        }
        return FileSystem::link(from, to);
    }
    int unlink(const QByteArray& path) override {
        step();
        return FileSystem::unlink(path);
    }

private:
    static int refuse() {
        errno = EINVAL;
        return -1;
    }
    void step() {
        if (++m_count == m_at) {
            m_arrival();
        }
    }

    const int m_at;
    const std::function<void()> m_arrival;
    const bool m_exchanges;
    const bool m_links;
    std::atomic<int> m_count{0};
};

class StoreSaveArrivalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString folder() const { return m_root.filePath(QStringLiteral("data")); }
    QString dataFile() const { return QDir(folder()).filePath(QStringLiteral("data.json")); }
    QStringList entries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    }
    // A fresh folder, with a data.json of these invoices unless there are none.
    void freshFolder(const QStringList& numbers) {
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        if (!numbers.isEmpty()) {
            writeAll(dataFile(), encodeAppData(dataWith(numbers)));
        }
    }

    QTemporaryDir m_root;
    StderrCapture m_stderr;
};

// Looks until the store has the arrived file to take, or gives up.
bool lookUntilReady(Store& store) {
    for (int look = 0; look < 10; ++look) {
        if (store.lookForArrival() == Store::Arrival::Ready) {
            return true;
        }
    }
    return false;
}

// Another program's file comes before each file operation of a save in turn (after the temporary
// opens, after its write, after its flush, just before the rename, after it), until the save ends
// before it: their file is at the path afterwards, the store does not take it for its own, nothing else
// is left in the folder, and it is what the store then loads.
TEST_F(StoreSaveArrivalTest, AFileArrivingAtAnyStepOfASaveIsKeptAndTaken) {
    const struct {
        const char* what;
        QStringList before; // the folder's data.json at the start; none when empty
        Arrives how;
        bool exchanges;
    } cases[] = {
        {"renamed over the file read", {"12", "13"}, Arrives::ByRename, true},
        {"renamed over the file read, no exchange", {"12", "13"}, Arrives::ByRename, false},
        {"written into the file read", {"12", "13"}, Arrives::InPlace, true},
        {"written into the file read, no exchange", {"12", "13"}, Arrives::InPlace, false},
        {"renamed into an empty folder", {}, Arrives::ByRename, true},
        {"renamed into an empty folder, no exchange", {}, Arrives::ByRename, false},
    };
    const QByteArray theirs = encodeAppData(dataWith({"12", "13", "77", "78"}));
    for (const auto& c : cases) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(QStringLiteral("%1, before file operation %2")
                             .arg(QString::fromUtf8(c.what))
                             .arg(n)
                             .toStdString());
            ASSERT_LT(n, 60) << "the save never ends by itself";
            freshFolder(c.before);
            Store store(folder(), Store::Password::Unread);
            store.setArrivalTimes(0, 0);
            store.change([](AppData& data) { data.invoices.append(dataWith({"16"}).invoices); });
            ArrivingFileSystem system(
                n, [&] { arrive(dataFile(), theirs, c.how); }, c.exchanges);
            bool saved = false;
            {
                const FileSystem::Use use(system);
                saved = store.writeNow();
            }
            if (!system.arrived()) {
                ASSERT_TRUE(saved) << store.saveError().toStdString();
                EXPECT_EQ(numbersOf(decodeAppData(readAll(dataFile()))), (c.before + QStringList{"16"}));
                break;
            }
            EXPECT_EQ(readAll(dataFile()), theirs);
            EXPECT_EQ(entries(), QStringList{QStringLiteral("data.json")});
            EXPECT_FALSE(store.holdsDataFileRead());
            // Refused, unless their file came only after the store's own had taken the path.
            if (!saved) {
                EXPECT_TRUE(store.hasUnsavedChanges());
                EXPECT_TRUE(store.saveError().contains(QStringLiteral("появился или сменился")))
                    << store.saveError().toStdString();
            }
            EXPECT_TRUE(store.changedSinceLoad());
            store.change([](AppData& data) { data.invoices.append(dataWith({"17"}).invoices); });
            EXPECT_FALSE(store.writeNow());
            EXPECT_EQ(readAll(dataFile()), theirs);
            ASSERT_TRUE(lookUntilReady(store));
            store.reload();
            EXPECT_EQ(numbersOf(store.data()), QStringList({"12", "13", "77", "78"}));
            EXPECT_TRUE(store.holdsDataFileRead());
        }
    }
}

// Where the file system has no exchange of names, or not even hard links (a FAT stick), a save still
// writes the file whole and leaves nothing beside it.
TEST_F(StoreSaveArrivalTest, ASaveWorksWithoutAnExchangeOrLinks) {
    const struct {
        const char* what;
        QStringList before;
        bool links;
    } cases[] = {
        {"no exchange", {"12"}, true},
        {"no exchange, no links", {"12"}, false},
        {"no exchange, no links, an empty folder", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder(c.before);
        Store store(folder(), Store::Password::Unread);
        store.change([](AppData& data) { data.invoices.append(dataWith({"16"}).invoices); });
        ArrivingFileSystem system(
            0, [] {}, false, c.links);
        {
            const FileSystem::Use use(system);
            EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
        }
        EXPECT_EQ(numbersOf(decodeAppData(readAll(dataFile()))), (c.before + QStringList{"16"}));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("data.json")});
        EXPECT_TRUE(store.holdsDataFileRead());
    }
}

// Waits until a change made now gets a later change time than the file's: a rewrite is then told by
// that time even on a file system whose clock steps coarsely.
void untilTheClockHasMovedPast(const QString& file) {
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &written), 0);
    const QString probe = file + QStringLiteral(".probe");
    struct stat now {};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            writeAll(probe, "x");
            ::stat(QFile::encodeName(probe).constData(), &now);
            return now.st_ctim.tv_sec != written.st_ctim.tv_sec ||
                   now.st_ctim.tv_nsec != written.st_ctim.tv_nsec;
        },
        kDeadlineMs));
    QFile::remove(probe);
}

// Another program rewrites the file read with the same size and puts its old modification time back:
// neither the next save nor the delayed one writes over it, and it is what the store loads.
TEST_F(StoreSaveArrivalTest, ARewriteThatKeepsSizeAndTimeIsNeverWrittenOver) {
    const struct {
        const char* what;
        bool renamed; // a copy renamed over the file, instead of written into it
    } ways[] = {
        {"a digit changed in place, its time put back", false},
        {"a same-size copy over it keeping times (cp --preserve=timestamps)", false},
        {"a same-size file renamed over it, its time put back", true},
    };
    for (const auto& way : ways) {
        for (const bool delayed : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (delayed ? ", the delayed save" : ", a save now"));
            freshFolder({});
            AppData mine = dataWith({"12", "13"});
            mine.invoices[1].note = QStringLiteral("3.45");
            writeAll(dataFile(), encodeAppData(mine));
            const QByteArray read = readAll(dataFile());
            Store store(folder(), Store::Password::Unread);
            store.setArrivalTimes(0, 0);
            struct stat loaded {};
            ASSERT_EQ(::stat(QFile::encodeName(dataFile()).constData(), &loaded), 0);
            untilTheClockHasMovedPast(dataFile());

            QByteArray theirs = read;
            ASSERT_EQ(theirs.count("3.45"), 1);
            theirs.replace("3.45", "9.45");
            ASSERT_EQ(theirs.size(), read.size());
            arrive(dataFile(), theirs, way.renamed ? Arrives::ByRename : Arrives::InPlace);
            const timespec times[2] = {loaded.st_atim, loaded.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dataFile()).constData(), times, 0), 0);
            EXPECT_FALSE(store.holdsDataFileRead());

            store.change([](AppData& data) { data.invoices.append(dataWith({"16"}).invoices); });
            if (delayed) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveError().isEmpty(); }, kDeadlineMs));
            } else {
                EXPECT_FALSE(store.writeNow());
            }
            EXPECT_TRUE(store.saveError().contains(QStringLiteral("появился или сменился")))
                << store.saveError().toStdString();
            EXPECT_EQ(readAll(dataFile()), theirs);
            EXPECT_TRUE(store.hasUnsavedChanges());
            ASSERT_TRUE(lookUntilReady(store));
            store.reload();
            EXPECT_EQ(store.data().invoices.value(1).note, QStringLiteral("9.45"));
        }
    }
}

} // namespace
