// The store saves only into the folder it loaded: a folder that appears at its path later, or another
// that takes the path's place, is read before anything is written there.

#include "model/Store.h"

#include "NumberedInvoices.h"
#include "StderrCapture.h"
#include "model/DurableFile.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

void addInvoice(Store& store, const QString& number) {
    store.change([&](AppData& data) { data.invoices.append(dataWith({number}).invoices); });
}

// The data file's writer of a test: the first save waits at it until it is let go and writes nothing;
// the saves after it write.
class GatedWriter {
public:
    Store::FileWriter writer() {
        return [this](const QString& path, const QByteArray& bytes) -> std::optional<QString> {
            std::unique_lock lock(m_mutex);
            if (++m_calls == 1) {
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_open; });
                return std::nullopt;
            }
            lock.unlock();
            const Result<Ok, QString> written = DurableFile::write(path, bytes);
            return written ? std::nullopt : std::optional<QString>(written.error());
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

    ASSERT_EQ(store.writeCopy(QStringLiteral("copy.json")), std::nullopt);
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

} // namespace
