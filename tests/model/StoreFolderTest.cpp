// The store saves only into the folder it loaded: a folder that appears at its path later, or another
// that takes the path's place, is read before anything is written there.

#include "model/Store.h"

#include "NumberedInvoices.h"
#include "StderrCapture.h"
#include "model/DurableFile.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void addInvoice(Store& store, const QString& number) {
    store.change([&](AppData& data) { data.invoices.append(dataWith({number}).invoices); });
}

// The data file's writer of a test: the first save waits at it until it is let go and writes nothing;
// the saves after it write.
class GatedWriter {
public:
    Store::FileWriter writer() {
        return [this](const QString& path, const QByteArray& bytes,
                      const DurableFile::MayRemove& mayRemove) -> Result<DurableFile::Replaced, QString> {
            std::unique_lock lock(m_mutex);
            if (++m_calls == 1) {
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_open; });
                return QStringLiteral("задержан и не записан");
            }
            lock.unlock();
            return DurableFile::replace(path, bytes, mayRemove);
        };
    }
    int calls() {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_open = false;
};

// Looks until the store has a data file to take (the file stands still at the second look with the
// arrival times of these tests), or gives up.
bool lookUntilReady(Store& store) {
    for (int look = 0; look < 10; ++look) {
        if (store.lookForArrival() == Store::Arrival::Ready) {
            return true;
        }
    }
    return false;
}

// Writes `bytes` into the file as a second program would: by a rename over it, into the same file, or
// into the same file keeping the time it had (a copy that keeps times, as rsync -t or cp -p do).
enum class Arrives { ByRename, InPlace, InPlaceKeepingTime };

void arrive(const QString& file, const QByteArray& bytes, Arrives how) {
    const QString path = how == Arrives::ByRename ? file + QStringLiteral(".sync") : file;
    struct stat before {};
    const bool existed = ::stat(QFile::encodeName(file).constData(), &before) == 0;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    if (how == Arrives::ByRename) {
        ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(file).constData()), 0);
    }
    if (how == Arrives::InPlaceKeepingTime && existed) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    }
}

const char* nameOf(Arrives how) {
    switch (how) {
    case Arrives::ByRename:
        return "by a rename";
    case Arrives::InPlace:
        return "written in place";
    case Arrives::InPlaceKeepingTime:
        return "written in place, its time kept";
    }
    return "";
}

class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QString folder() const { return path(QStringLiteral("data")); }

    static void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }
    QString dataFile() const { return QDir(folder()).filePath(QStringLiteral("data.json")); }

    // The folder at the path: another with its own data.json (a stick mounted over it).
    void putFolderWith(const QStringList& numbers) const {
        ASSERT_TRUE(QDir().mkpath(folder()));
        write(dataFile(), encodeAppData(dataWith(numbers)));
    }

    QTemporaryDir m_root;
    StderrCapture m_stderr;
};

// Whatever took the folder's place, nothing is written until the store has read what is there.
TEST_F(StoreFolderTest, ASaveGoesOnlyIntoTheFolderItLoaded) {
    const struct {
        const char* what;
        std::function<void()> move;
        bool another; // a folder with a data.json the store has not read
        bool saves;
        const char* reason;
    } cases[] = {
        {"the same folder", [] {}, false, true, ""},
        {"another folder in its place",
         [this] {
             ASSERT_TRUE(QDir().rename(folder(), path(QStringLiteral("covered"))));
             putFolderWith({QStringLiteral("7"), QStringLiteral("8")});
         },
         true, false, "появился или сменился после того"},
        {"the folder gone", [this] { ASSERT_TRUE(QDir().rename(folder(), path(QStringLiteral("covered")))); },
         false, false, "не удалось создать временный файл"},
        {"another folder without data.json in its place",
         [this] {
             ASSERT_TRUE(QDir().rename(folder(), path(QStringLiteral("covered"))));
             ASSERT_TRUE(QDir().mkpath(folder()));
         },
         false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path(QStringLiteral("covered"))).removeRecursively();
        QDir(folder()).removeRecursively();
        putFolderWith({QStringLiteral("1")});
        Store store(folder(), Store::Password::Unread);
        addInvoice(store, QStringLiteral("2"));
        c.move();
        const QByteArray before = read(dataFile());

        EXPECT_EQ(store.holdsDataFileRead(), !c.another);
        EXPECT_EQ(store.writeNow(), c.saves);
        EXPECT_EQ(store.hasUnsavedChanges(), !c.saves);
        EXPECT_TRUE(store.saveError().contains(QString::fromUtf8(c.reason)))
            << store.saveError().toStdString();
        if (c.saves) {
            EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList({"1", "2"}));
        } else {
            EXPECT_EQ(read(dataFile()), before);
        }
    }
}

// Unreachable at loading (a link to a stick that is not plugged in): the folder that appears is read,
// and the window's own changes go to a copy of their own first.
TEST_F(StoreFolderTest, AFolderThatAppearsLaterIsReadBeforeAnythingIsSaved) {
    const QString stick = path(QStringLiteral("stick"));
    ASSERT_TRUE(QFile::link(stick, folder()));
    Store store(folder(), Store::Password::Unread);
    EXPECT_FALSE(store.changedSinceLoad());
    addInvoice(store, QStringLiteral("new"));
    EXPECT_FALSE(store.writeNow());

    ASSERT_TRUE(QDir().mkpath(stick));
    write(dataFile(), encodeAppData(dataWith({"1", "2", "3"})));
    const QByteArray stored = read(dataFile());
    EXPECT_TRUE(store.changedSinceLoad());
    EXPECT_FALSE(store.holdsDataFileRead());
    EXPECT_FALSE(store.writeNow());
    EXPECT_EQ(read(dataFile()), stored);

    ASSERT_TRUE(store.writeCopy(QStringLiteral("copy.json")).ok());
    EXPECT_EQ(numbersOf(decodeAppData(read(QDir(stick).filePath(QStringLiteral("copy.json"))))),
              QStringList{"new"});
    store.reload();
    EXPECT_EQ(read(dataFile()), stored) << "loading saved over the file";
    // What a start on the folder would load.
    EXPECT_EQ(store.data(), Store(folder(), Store::Password::Unread, Store::Saving::Never).data());
    EXPECT_TRUE(store.holdsDataFileRead());
    EXPECT_FALSE(store.changedSinceLoad());
    EXPECT_FALSE(store.hasUnsavedChanges());
    ASSERT_NE(store.findInvoice(store.data().invoices.at(2).id), nullptr);
    EXPECT_EQ(store.findInvoice(store.data().invoices.at(2).id)->number, QStringLiteral("3"));

    addInvoice(store, QStringLiteral("4"));
    EXPECT_TRUE(store.changedSinceLoad());
    EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
    EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList({"1", "2", "3", "4"}));
}

// A folder that appears without data.json has nothing to lose: the store's data is saved there, at
// once or after the delay.
TEST_F(StoreFolderTest, AFolderThatAppearsEmptyTakesTheDataAsItIs) {
    const struct {
        const char* what;
        bool now;
    } cases[] = {{"saved now", true}, {"taken and saved after the delay", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString stick = path(QStringLiteral("stick"));
        QDir(stick).removeRecursively();
        QFile::remove(folder());
        ASSERT_TRUE(QFile::link(stick, folder()));
        Store store(folder(), Store::Password::Unread);
        addInvoice(store, QStringLiteral("new"));
        // The delayed save fails: none is armed any more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveError().isEmpty(); }, 30000));
        ASSERT_TRUE(QDir().mkpath(stick));
        EXPECT_TRUE(store.holdsDataFileRead());
        if (c.now) {
            EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
        } else {
            store.adoptFolder();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, 30000))
                << store.saveError().toStdString();
        }
        EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList{"new"});
    }
}

// A restore writes the folder at the path afresh: that one is the store's from then on.
TEST_F(StoreFolderTest, ARestoredDatabaseIsSavedIntoTheFolderAtThePath) {
    putFolderWith({QStringLiteral("1")});
    Store store(folder(), Store::Password::Unread);
    ASSERT_TRUE(QDir().rename(folder(), path(QStringLiteral("covered"))));
    putFolderWith({QStringLiteral("7")});
    store.replaceData(dataWith({"9"}));
    EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
    EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList{"9"});
}

// A delayed save judges the folder again just before it writes: another folder that took the path
// while the save waited for its turn keeps its data.json.
TEST_F(StoreFolderTest, ADelayedSaveJudgesTheFolderAgainJustBeforeItWrites) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    GatedWriter gate;
    Store store(folder(), Store::Password::Unread, Store::Saving::Allowed, gate.writer());
    // Lets a save held at the gate go, however the test ends, before the store waits for it.
    struct OpenAtEnd {
        GatedWriter& gate;
        ~OpenAtEnd() { gate.open(); }
    } openAtEnd{gate};
    addInvoice(store, QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.calls() == 1; }, 30000));
    addInvoice(store, QStringLiteral("2"));
    // Once this probe runs, the second change's delayed save has been handed over and waits.
    bool probed = false;
    QObject observer;
    QTimer::singleShot(440, Qt::PreciseTimer, &observer, [&] { probed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed; }, 30000));

    ASSERT_TRUE(QDir().rename(folder(), path(QStringLiteral("covered"))));
    putFolderWith({QStringLiteral("7")});
    const QByteArray theirs = read(dataFile());
    gate.open();
    store.waitForSaves();
    EXPECT_EQ(gate.calls(), 1) << "the second save reached the writer";
    EXPECT_EQ(read(dataFile()), theirs);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_TRUE(store.saveError().contains(QStringLiteral("появился или сменился")))
        << store.saveError().toStdString();
}

// A data.json the store loaded, replaced by another program (by a rename, or written in place): neither
// the next save nor the delayed one writes over it, and the store takes it as a start would.
TEST_F(StoreFolderTest, ADataFileReplacedAfterLoadingIsNeverWrittenOver) {
    for (const Arrives how : {Arrives::ByRename, Arrives::InPlace, Arrives::InPlaceKeepingTime}) {
        for (const bool delayed : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(how)) + (delayed ? ", the delayed save" : ", a save now"));
            QDir(folder()).removeRecursively();
            putFolderWith({QStringLiteral("12"), QStringLiteral("13")});
            Store store(folder(), Store::Password::Unread);
            store.setArrivalTimes(0, 0);
            addInvoice(store, QStringLiteral("16"));
            ASSERT_TRUE(store.writeNow()) << store.saveError().toStdString();
            // Theirs has one invoice more than the file the store wrote: another size, and with its time
            // kept only that tells them apart.
            const QByteArray theirs = encodeAppData(dataWith({"12", "13", "16", "77"}));
            arrive(dataFile(), theirs, how);
            EXPECT_FALSE(store.holdsDataFileRead());

            addInvoice(store, QStringLiteral("17"));
            if (delayed) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveError().isEmpty(); }, 30000));
            } else {
                EXPECT_FALSE(store.writeNow());
            }
            EXPECT_TRUE(store.saveError().contains(QStringLiteral("появился или сменился")))
                << store.saveError().toStdString();
            EXPECT_EQ(read(dataFile()), theirs);
            EXPECT_TRUE(store.hasUnsavedChanges());

            ASSERT_TRUE(lookUntilReady(store));
            EXPECT_EQ(read(dataFile()), theirs) << "looking wrote";
            // Replaced once more after the look: the newer one is what is loaded.
            arrive(dataFile(), encodeAppData(dataWith({"12", "13", "16", "77", "78"})), how);
            store.reload();
            EXPECT_EQ(numbersOf(store.data()), QStringList({"12", "13", "16", "77", "78"}));
            EXPECT_EQ(store.data(), Store(folder(), Store::Password::Unread, Store::Saving::Never).data());
            EXPECT_TRUE(store.holdsDataFileRead());
            EXPECT_EQ(store.lookForArrival(), Store::Arrival::None);
            addInvoice(store, QStringLiteral("18"));
            EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
            EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))),
                      QStringList({"12", "13", "16", "77", "78", "18"}));
        }
    }
}

// An empty data folder, there at the start or appearing later at a link: the data.json that arrives in
// it afterwards is read, never taken over, whether or not the store saved there first.
TEST_F(StoreFolderTest, ADataFileArrivingInAnEmptyFolderIsReadNotWrittenOver) {
    const QString stick = path(QStringLiteral("stick"));
    for (const bool late : {false, true}) {
        for (const Arrives how : {Arrives::ByRename, Arrives::InPlace}) {
            for (const bool changed : {false, true}) {
                SCOPED_TRACE(std::string(late ? "a folder appearing empty, " : "an empty folder, ") +
                             nameOf(how) + (changed ? ", a change before" : ", no change"));
                QDir(stick).removeRecursively();
                QDir(folder()).removeRecursively();
                QFile::remove(folder());
                if (late) {
                    ASSERT_TRUE(QFile::link(stick, folder()));
                } else {
                    ASSERT_TRUE(QDir().mkpath(folder()));
                }
                Store store(folder(), Store::Password::Unread);
                store.setArrivalTimes(0, 0);
                if (late) {
                    ASSERT_TRUE(QDir().mkpath(stick));
                }
                if (changed) {
                    addInvoice(store, QStringLiteral("1"));
                }
                // The empty folder takes the store's data, if any.
                store.adoptFolder();
                if (changed) {
                    EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
                }
                EXPECT_EQ(store.lookForArrival(), Store::Arrival::None);

                const QByteArray theirs = encodeAppData(dataWith({"1", "2", "3"}));
                arrive(dataFile(), theirs, how);
                EXPECT_FALSE(store.holdsDataFileRead());
                addInvoice(store, QStringLiteral("4"));
                EXPECT_FALSE(store.writeNow());
                EXPECT_EQ(read(dataFile()), theirs);
                ASSERT_TRUE(lookUntilReady(store));
                store.reload();
                EXPECT_EQ(numbersOf(store.data()), QStringList({"1", "2", "3"}));
                EXPECT_EQ(read(dataFile()), theirs);
            }
        }
    }
}

// A data.json that arrives in pieces (a copy onto a stick) is read once whole: meanwhile nothing is
// saved over it and nothing is copied aside as corrupt.
TEST_F(StoreFolderTest, AnArrivingFileStillBeingWrittenIsReadOnceWhole) {
    QStringList numbers;
    for (int number = 1; number <= 200; ++number) {
        numbers.append(QString::number(number));
    }
    const QByteArray theirs = encodeAppData(dataWith(numbers));
    ASSERT_TRUE(QDir().mkpath(folder()));
    Store store(folder(), Store::Password::Unread);
    // Read at the second look that finds the same size and time; never taken as it is.
    store.setArrivalTimes(0, 600000);
    addInvoice(store, QStringLiteral("mine"));
    QFile out(dataFile());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const qsizetype piece = theirs.size() / 4 + 1;
    for (qsizetype at = 0; at < theirs.size(); at += piece) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(out.write(theirs.mid(at, piece)) > 0 && out.flush());
        const QByteArray written = read(dataFile());
        // Three looks at the same piece: the second reads it, as a cut file, and the third finds it cut.
        for (int look = 0; look < 3; ++look) {
            EXPECT_EQ(store.lookForArrival(), at + piece >= theirs.size() && look >= 1
                                                  ? Store::Arrival::Ready
                                                  : Store::Arrival::Changing);
        }
        EXPECT_EQ(numbersOf(store.data()), QStringList{"mine"});
        if (at + piece < theirs.size()) {
            EXPECT_FALSE(store.writeNow());
        }
        EXPECT_EQ(read(dataFile()), written);
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("data-corrupt-*")}, QDir::Files), QStringList());
    }
    out.close();
    store.reload();
    EXPECT_EQ(numbersOf(store.data()), numbers);
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("data-corrupt-*")}, QDir::Files), QStringList());
    EXPECT_FALSE(m_stderr.text().contains(QStringLiteral("не разбирается"))) << m_stderr.text().toStdString();
}

// A data.json that arrived and stays unreadable goes to the rules of a start: a text that does not
// parse is copied aside whole and the store starts empty; a link to nowhere is never written over.
// A good file read later lets saves go again.
TEST_F(StoreFolderTest, AnArrivedFileThatStaysUnreadableIsTakenAsAStartWouldAndAGoodOneLater) {
    const struct {
        const char* what;
        std::function<void(const QString& file)> put;
        bool copiedAside;
        bool saves;
    } cases[] = {
        {"a cut text",
         [](const QString& file) { arrive(file, encodeAppData(dataWith({"5"})).left(40), Arrives::InPlace); },
         true, true},
        {"a link to nowhere",
         [this](const QString& file) { ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), file)); },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        Store store(folder(), Store::Password::Unread);
        store.setArrivalTimes(0, 0);
        c.put(dataFile());
        const QFileInfo put(dataFile());
        const QByteArray bytes = read(dataFile());
        ASSERT_TRUE(lookUntilReady(store));
        store.reload();
        EXPECT_EQ(numbersOf(store.data()), QStringList());
        const QStringList corrupt =
            QDir(folder()).entryList({QStringLiteral("data-corrupt-*")}, QDir::Files | QDir::System);
        EXPECT_EQ(corrupt.size(), c.copiedAside ? 1 : 0);
        if (c.copiedAside && !corrupt.isEmpty()) {
            EXPECT_EQ(read(QDir(folder()).filePath(corrupt.first())), bytes);
        }
        EXPECT_EQ(store.canSave(), c.saves);
        addInvoice(store, QStringLiteral("6"));
        EXPECT_EQ(store.writeNow(), c.saves) << store.saveError().toStdString();
        EXPECT_EQ(QFileInfo(dataFile()).isSymLink(), put.isSymLink());

        // A good file in its place: read, and saved over from then on.
        QFile::remove(dataFile());
        for (const QString& name : corrupt) {
            QFile::remove(QDir(folder()).filePath(name));
        }
        arrive(dataFile(), encodeAppData(dataWith({"8"})), Arrives::ByRename);
        ASSERT_TRUE(lookUntilReady(store));
        store.reload();
        EXPECT_EQ(numbersOf(store.data()), QStringList{"8"});
        EXPECT_TRUE(store.canSave());
        addInvoice(store, QStringLiteral("9"));
        EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
        EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList({"8", "9"}));
    }
}

// A folder that appears with a data.json that is a link to nowhere is no folder without data.json:
// the store neither takes it nor writes there.
TEST_F(StoreFolderTest, AFolderAppearingWithADanglingDataFileIsNotTakenAsEmpty) {
    const QString stick = path(QStringLiteral("stick"));
    ASSERT_TRUE(QFile::link(stick, folder()));
    Store store(folder(), Store::Password::Unread);
    addInvoice(store, QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere.json")),
                            QDir(stick).filePath(QStringLiteral("data.json"))));
    store.adoptFolder();
    EXPECT_FALSE(store.holdsDataFileRead());
    EXPECT_FALSE(store.holdsFolderRead());
    EXPECT_FALSE(store.writeNow());
    EXPECT_TRUE(QFileInfo(dataFile()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere.json"))));
}

// The store's own save, between its write and the moment it knows the file written, is no arrival.
TEST_F(StoreFolderTest, ALookWhileTheStoreWritesFindsNoArrival) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    std::mutex mutex;
    std::condition_variable changed;
    bool written = false;
    bool open = false;
    const Store::FileWriter writeThenWait = [&](const QString& file, const QByteArray& bytes,
                                                const DurableFile::MayRemove& mayRemove) {
        Result<DurableFile::Replaced, QString> done = DurableFile::replace(file, bytes, mayRemove);
        std::unique_lock lock(mutex);
        written = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        return done;
    };
    Store store(folder(), Store::Password::Unread, Store::Saving::Allowed, writeThenWait);
    store.setArrivalTimes(0, 0);
    struct OpenAtEnd {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& open;
        ~OpenAtEnd() {
            const std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    } openAtEnd{mutex, changed, open};
    addInvoice(store, QStringLiteral("1"));
    // The delayed save runs once the event loop turns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return written;
        },
        30000));
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(store.lookForArrival(), Store::Arrival::None);
    }
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    store.waitForSaves();
    EXPECT_EQ(store.lookForArrival(), Store::Arrival::None);
    EXPECT_FALSE(store.hasUnsavedChanges()) << store.saveError().toStdString();
    addInvoice(store, QStringLiteral("2"));
    EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
    EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList({"1", "2"}));
}

// A save that fails leaves the data file as it was and still the one read: the next save, now or after
// the delay, goes over it.
TEST_F(StoreFolderTest, AFailedSaveKeepsTheFileReadAsItsOwn) {
    for (const bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "the delayed save failed" : "a save now failed");
        QDir(folder()).removeRecursively();
        putFolderWith({QStringLiteral("1")});
        const QByteArray before = read(dataFile());
        std::atomic<int> calls = 0;
        const Store::FileWriter failingFirst =
            [&calls](const QString& file, const QByteArray& bytes,
                     const DurableFile::MayRemove& mayRemove) -> Result<DurableFile::Replaced, QString> {
            if (++calls == 1) {
                return QStringLiteral("нет места на диске");
            }
            return DurableFile::replace(file, bytes, mayRemove);
        };
        Store store(folder(), Store::Password::Unread, Store::Saving::Allowed, failingFirst);
        addInvoice(store, QStringLiteral("2"));
        if (delayed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveError().isEmpty(); }, 30000));
        } else {
            EXPECT_FALSE(store.writeNow());
        }
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(read(dataFile()), before);
        EXPECT_TRUE(store.holdsDataFileRead());

        addInvoice(store, QStringLiteral("3"));
        EXPECT_TRUE(store.writeNow()) << store.saveError().toStdString();
        EXPECT_EQ(numbersOf(decodeAppData(read(dataFile()))), QStringList({"1", "2", "3"}));
    }
}

// An arrived file is read only once it has stood still for the whole wait: the looks before find it
// changing and read nothing.
TEST_F(StoreFolderTest, AnArrivedFileIsReadOnlyOnceItHasStoodStill) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    Store store(folder(), Store::Password::Unread);
    store.setArrivalTimes(600000, 0);
    arrive(dataFile(), encodeAppData(dataWith({"1"})), Arrives::ByRename);
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        EXPECT_EQ(store.lookForArrival(), Store::Arrival::Changing);
    }
    EXPECT_EQ(numbersOf(store.data()), QStringList());

    store.setArrivalTimes(0, 0);
    ASSERT_TRUE(lookUntilReady(store));
    store.reload();
    EXPECT_EQ(numbersOf(store.data()), QStringList{"1"});
}

} // namespace
