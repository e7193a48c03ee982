/*
 * Runs the store on temporary folders and compares what data.json holds with what the store says
 * about its loads and saves. An immediate save is writeNow(). A delayed one is armed by a change,
 * starts from a timer of the event loop and writes on another thread, so a test first turns the
 * loop with QTest::qWaitFor and then calls waitForSaves() before it reads the file. Order in time
 * is checked with probe timers set to fire just before or just after a save's timer. To reach the
 * inside of a save, tests hand the store a writer that blocks, swap in a file system that fails at
 * a chosen operation, or kill a forked process. Text written to standard error is captured and
 * compared too, since the messages are part of the behaviour under test.
 */
#include "model/Store.h"

#include "FaultyFileSystem.h"
#include "StderrCapture.h"
#include "TestSupport.h"
#include "cli/CommandLine.h"
#include "model/DataFolderLock.h"
#include "model/DurableFile.h"
#include "model/Notifications.h"
#include "model/RecordCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An upper bound for waits, not a pause: QTest::qWaitFor returns as soon as its condition holds,
// so a large value costs time only in a failing test.
constexpr int kDeadlineMs = 30000;
// The store saves on a coarse 0.4 s timer, which fires at most 5% early or late. Timers fire in the
// order of their deadlines, so a probe armed with this delay after a change always runs after the save
// that change armed (if that save is still armed), however busy the machine is, and one armed with
// kWithinTheDelayMs always runs before it.
constexpr int kAfterTheSaveMs = 440;
// With 5% either way a 400 ms timer fires between 380 and 420 ms. 200 therefore lies before the
// earliest moment and the 440 above after the latest; a change of the store's delay has to move
// both numbers.
constexpr int kWithinTheDelayMs = 200;

// Waits until a save armed now, in a store of its own, has happened: by then a save another store
// armed earlier would have happened too.
void waitForASaveArmedNow() {
    // The witness has a folder of its own, so a data.json there can come from nothing but the
    // witness's delayed save. Its change writes nothing, yet still arms that save. The ASSERT
    // below leaves just this helper when it fails: the calling test is marked failed but runs on.
    QTemporaryDir folder;
    Store witness(folder.path(), Store::Password::Unread);
    witness.change([](AppData&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath(QStringLiteral("data.json"))); },
                                kDeadlineMs));
}

using TestData::invoiceNumbered;

// Keys of every object, at every depth, in the order the file holds them.
bool keysSorted(const rapidjson::Value& value) {
    // The comparison is strict, so a repeated key is refused just as a misplaced one: "a", "a"
    // fails like "b", "a". QString compares UTF-16 code units, which makes the order independent
    // of the locale. A null `previous` marks the first member, which has nothing to be compared
    // with.
    if (value.IsObject()) {
        QString previous;
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            const QString key = QString::fromUtf8(it->name.GetString());
            if (!previous.isNull() && !(previous < key)) {
                return false;
            }
            previous = key;
            if (!keysSorted(it->value)) {
                return false;
            }
        }
    } else if (value.IsArray()) {
        // The elements' own order is free; arrays are walked to reach the objects inside them.
        for (const auto& element : value.GetArray()) {
            if (!keysSorted(element)) {
                return false;
            }
        }
    }
    return true;
}

// Adds to the temporary data folder a count of change notifications and a way to read the saved
// file back without going through a store.
class StoreTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // Notifications is one object for the whole process and outlives the test. Using
        // m_observer as the context ends the connection together with the fixture, so the lambda
        // is not called with a dead `this`.
        QObject::connect(&Notifications::instance(), &Notifications::dataChanged, &m_observer,
                         [this] { ++m_notifications; });
    }

    // Decodes what is on disk, not what a store has in memory. After a delayed save has started,
    // waitForSaves() must come first, or this may still read the file of the save before.
    AppData saved() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }
    bool hasDataFile() const { return QFile::exists(filePath(QStringLiteral("data.json"))); }

    QObject m_observer;
    // Counts the changes of every store in the process, the witness of waitForASaveArmedNow()
    // included, so a test that checks this number should not call that helper before the check.
    int m_notifications = 0;
};

TEST_F(StoreTest, MissingFileStartsEmptyAndWritesNothingUntilSaved) {
    Store store(dataDir());
    EXPECT_TRUE(store.canSave());
    // An empty database has no old records to convert, so its three marks are already set in
    // memory. Loading counts as no change: no notification goes out and no file appears until
    // writeNow().
    EXPECT_TRUE(store.data().paymentsMigrationDone);
    EXPECT_TRUE(store.data().vatMigrationDone);
    EXPECT_TRUE(store.data().partialPaidMigrationDone);
    EXPECT_TRUE(store.data().invoices.isEmpty());
    EXPECT_EQ(m_notifications, 0);
    EXPECT_FALSE(hasDataFile());
    ASSERT_TRUE(store.writeNow());
    EXPECT_TRUE(saved().vatMigrationDone);
}

// Each case is refused by the decoder for a reason of its own, yet the outcome is one: the bytes
// are copied under a new name, data.json stays as it was, and the store starts empty. It may save
// afterwards because the copy keeps the old content.
TEST_F(StoreTest, UndecodableFileIsCopiedAsideAndLeftInPlace) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The case with a NUL passes its length, 19, because a QByteArray made from a plain literal
    // would end at the NUL and hold just "{}", which is a valid file. The last case nests arrays
    // 50 000 deep, so that a decoder calling itself for each level would run out of stack before
    // it could report an error.
    const Case cases[] = {
        {"not JSON", QByteArray("{\"invoices\": [")},
        {"invoice without its number",
         QByteArray("{\"invoices\": [{\"id\": \"8A1F0C7E-1111-4C1B-9C1D-2B3C4D5E6F70\"}]}")},
        {"unknown theme", QByteArray("{\"settings\": {\"theme\": \"Dark\"}}")},
        {"counterparty name in Windows-1251",
         QByteArray("{\"counterparties\": [{\"id\": \"8A1F0C7E-1111-4C1B-9C1D-2B3C4D5E6F70\", \"name\": "
                    "\"\xCE\xCE\xCE \xD0\xEE\xEC\xE0\xF8\xEA\xE0\", \"inn\": \"\", \"kpp\": \"\", "
                    "\"address\": \"\", \"phone\": \"\", \"email\": \"\"}]}")},
        {"NUL and text after the value", QByteArray("{}\0{\"invoices\": []}", 19)},
        {"the invoices twice", QByteArray("{\"invoices\": [], \"items\": [], \"invoices\": []}")},
        {"a key twice deep inside",
         QByteArray("{\"settings\": {\"stamp\": {\"opacity\": 1, \"opacity\": 0}}}")},
        {"number beyond a double", QByteArray("{\"settings\": {\"stamp\": {\"widthMM\": 2051e308}}}")},
        {"control byte in a text", QByteArray("{\"settings\": {\"footerText\": \"a\x1A\"}}")},
        {"lone high surrogate escape", QByteArray(R"({"settings": {"footerText": "a\ud800"}})")},
        {"lone low surrogate escape", QByteArray(R"({"settings": {"footerText": "a\udc00"}})")},
        {"50 000 levels of arrays",
         "{\"invoices\": " + QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000) + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the case before are removed first. Two cases can load within the same second,
        // and the name of a copy is made from that second, so a leftover copy could stand in the
        // way of the new one or be taken for it.
        for (const QString& name : QDir(dataDir()).entryList(QDir::Files)) {
            QFile::remove(filePath(name));
        }
        writeFile(QStringLiteral("data.json"), c.bytes);
        StderrCapture err;
        // The clock may tick while the constructor runs. The second in the copy's name is
        // therefore checked against a range, read before and after the load, and not against one
        // value.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Store store(dataDir());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        // Anchored at both ends, so any further output during the load fails the match too. Group
        // 1 is the name of the copy, which is read back below; group 2 is the second within that
        // name.
        static const QRegularExpression line(
            QStringLiteral("^WARNING: data\\.json не разбирается \\(.+\\); копия сохранена как "
                           "(data-corrupt-(\\d+)\\.json)\\n$"));
        const auto match = line.match(err.text());
        ASSERT_TRUE(match.hasMatch()) << err.text().toStdString();
        const qint64 seconds = match.captured(2).toLongLong();
        EXPECT_LE(before, seconds);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(readFile(match.captured(1)), c.bytes);
        EXPECT_EQ(readFile(QStringLiteral("data.json")), c.bytes);
        EXPECT_TRUE(store.canSave());
        EXPECT_TRUE(store.data().paymentsMigrationDone && store.data().partialPaidMigrationDone);
        EXPECT_TRUE(store.data().invoices.isEmpty());
    }
}

TEST_F(StoreTest, LoadWarningNamesTheFaultInRussian) {
    // The only fault is a number where the item's name should be a string. The message has to lead
    // the user to it by key and index, which for the first item gives items[0].name.
    writeFile(QStringLiteral("data.json"),
              R"({"items": [{"id": "8A1F0C7E-1111-4C1B-9C1D-2B3C4D5E6F70", "name": 5}]})");
    StderrCapture err;
    Store store(dataDir());
    static const QRegularExpression line(
        QStringLiteral("^WARNING: data\\.json не разбирается \\(items\\[0\\]\\.name: ожидается строка\\); "
                       "копия сохранена как data-corrupt-\\d+\\.json\\n$"));
    EXPECT_TRUE(line.match(err.text()).hasMatch()) << err.text().toStdString();
}

TEST_F(StoreTest, CorruptFileIsNeverReplacedWhenItsCopyCannotBeWritten) {
    const QByteArray bytes("not json at all");
    writeFile(QStringLiteral("data.json"), bytes);
    // Folders in the way of every name the copy could take in the next minute.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // `now` was read before the load, so the 61 names from now to now + 60 cover the one the store
    // will choose even if the load starts up to a minute later. A folder cannot be overwritten by
    // a file, which makes the copy fail for root as well.
    for (qint64 s = now; s <= now + 60; ++s) {
        ASSERT_TRUE(QDir(dataDir()).mkdir(QStringLiteral("data-corrupt-%1.json").arg(s)));
    }
    StderrCapture err;
    Store store(dataDir());
    // Without a copy, data.json is the sole holder of the user's bytes, so the store gives up
    // saving for its whole life. Both ways to write are tried below: the immediate save returns
    // false, and after the wait the delayed one would have run, had it been armed.
    EXPECT_FALSE(store.canSave());
    EXPECT_TRUE(err.text().contains(QStringLiteral("не будет перезаписан")));
    store.change([](AppData& data) { data.invoices.append(invoiceNumbered(QStringLiteral("1"))); });
    EXPECT_FALSE(store.writeNow());
    waitForASaveArmedNow();
    EXPECT_EQ(readFile(QStringLiteral("data.json")), bytes);
}

TEST_F(StoreTest, UnreadableFileIsNeverReplaced) {
    // A folder where the file should be: it exists, yet cannot be read, even by root.
    ASSERT_TRUE(QDir(dataDir()).mkdir(QStringLiteral("data.json")));
    StderrCapture err;
    Store store(dataDir());
    EXPECT_FALSE(store.canSave());
    EXPECT_TRUE(err.text().startsWith(QStringLiteral("ОШИБКА: data.json не читается")));
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
    EXPECT_FALSE(store.writeNow());
    EXPECT_TRUE(QFileInfo(filePath(QStringLiteral("data.json"))).isDir());
    // No copy is made either: there were no bytes to read, so nothing could be kept aside.
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList());

    // The command line goes further than the store itself: on a data file that cannot be read it
    // returns an empty owner and leaves no shared store behind, so a command has no empty database
    // to work on by mistake.
    EXPECT_FALSE(CommandLine::loadStore(Store::Saving::Allowed));
    EXPECT_EQ(Store::shared(), nullptr);
}

TEST_F(StoreTest, FileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    const QString path = filePath(QStringLiteral("data.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Held open at both ends here, so that a reader that opened it anyway would not wait for ever.
    const int held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    StderrCapture err;
    {
        Store store(dataDir());
        EXPECT_FALSE(store.canSave());
        // The text is compared whole: it has to name the reason and say that the file stays, with
        // no second message about a copy.
        EXPECT_EQ(err.text(), QStringLiteral("ОШИБКА: data.json не читается (не обычный файл); файл не будет "
                                             "перезаписан\n"));
        EXPECT_FALSE(store.writeNow());
    }
    ::close(held);
    EXPECT_FALSE(QFileInfo(path).isFile()) << "still the FIFO";
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList());
}

// A data file that is a link to storage that is not mounted, or a loop of links, is no empty database:
// nothing is saved over it and the link stays.
TEST_F(StoreTest, ALinkToNowhereIsNeitherReadNorReplaced) {
    const QString path = filePath(QStringLiteral("data.json"));
    // In the second case the link points to itself, so following it never reaches a file. Both
    // links exist as directory entries while QFile::exists() says false for them, which is how
    // they could be mistaken for a missing file and a new database.
    const struct {
        const char* what;
        QString target;
    } cases[] = {
        {"a missing target", filePath(QStringLiteral("stick/data.json"))},
        {"a loop", path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::link(c.target, path));
        StderrCapture err;
        {
            Store store(dataDir());
            EXPECT_FALSE(store.canSave());
            EXPECT_EQ(err.text(),
                      QStringLiteral("ОШИБКА: data.json не читается (ссылка никуда не ведёт); файл "
                                     "не будет перезаписан\n"));
            store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
            EXPECT_FALSE(store.writeNow());
        }
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), QFileInfo(c.target).absoluteFilePath());
        // QDir counts a link that leads nowhere as a system entry, so without QDir::System the
        // list would come back empty. The single name also shows that no temporary file and no
        // copy was left beside the link.
        EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("data.json")});
        // QFile::link() does not replace an existing entry, so the link has to go before the next
        // case makes its own.
        ASSERT_TRUE(QFile::remove(path));
    }
}

TEST_F(StoreTest, FileOfNulBytesIsSaidToBeOne) {
    // Position 0 in the message is the first of the 4096 zero bytes. The file still goes the way
    // of other undecodable ones and is copied aside; just the reason is put in words of its own.
    writeFile(QStringLiteral("data.json"), QByteArray(4096, '\0'));
    StderrCapture err;
    Store store(dataDir());
    static const QRegularExpression line(QStringLiteral(
        "^WARNING: data\\.json не разбирается \\(ошибка JSON в позиции 0: нулевой байт — это не "
        "текст JSON\\); копия сохранена как data-corrupt-\\d+\\.json\\n$"));
    EXPECT_TRUE(line.match(err.text()).hasMatch()) << err.text().toStdString();
}

// The shared store is the one its newest owner holds; it ends with that owner, and an older owner's
// end leaves a newer one's store in place.
TEST_F(StoreTest, TheSharedStoreIsHeldByItsOwner) {
    auto older = std::make_unique<SharedStore>(std::make_unique<Store>(dataDir(), Store::Password::Unread));
    EXPECT_EQ(Store::shared(), older->get());
    {
        SharedStore newer(std::make_unique<Store>(dataDir(), Store::Password::Unread));
        EXPECT_EQ(Store::shared(), newer.get());
        // Owners end out of order here: the older one goes while the newer holds the shared store.
        // Clearing the shared pointer without checking whose store it points to would fail the
        // next line.
        older.reset();
        EXPECT_EQ(Store::shared(), newer.get());
        // A move hands over the store without a gap: the shared pointer stays on the same store,
        // and the emptied owner, which tests as false, changes nothing when it ends after `moved`.
        SharedStore moved = std::move(newer);
        EXPECT_EQ(Store::shared(), moved.get());
        EXPECT_FALSE(newer);
    }
    EXPECT_EQ(Store::shared(), nullptr);
    SharedStore replaced(std::make_unique<Store>(dataDir(), Store::Password::Unread));
    // The new store is built before reset() is entered, so for a moment two stores exist on the
    // same folder. The end of the replaced one must not take the new one out of its shared place.
    replaced.reset(std::make_unique<Store>(dataDir(), Store::Password::Unread));
    EXPECT_EQ(Store::shared(), replaced.get());
    replaced.reset();
    EXPECT_EQ(Store::shared(), nullptr);
}

TEST_F(StoreTest, CommandLineStoreIsTheSharedOneWhileItsOwnerHoldsIt) {
    {
        const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
        ASSERT_TRUE(store);
        EXPECT_EQ(store.get(), Store::shared());
        // Both sides are made canonical because a temporary folder may be reached through a link,
        // in which case the two paths would differ as text while naming one folder.
        EXPECT_EQ(QDir(store->folder()).canonicalPath(), QDir(dataDir()).canonicalPath());
    }
    EXPECT_EQ(Store::shared(), nullptr);
}

// A reader's store: the fix-ups run in memory, and a save is refused, not reported as done.
TEST_F(StoreTest, AStoreThatNeverSavesKeepsTheFileAndRefusesToWrite) {
    writeFile(QStringLiteral("data.json"), "{}");
    StderrCapture err;
    Store store(dataDir(), Store::Password::Unread, Store::Saving::Never);
    EXPECT_TRUE(store.data().paymentsMigrationDone && store.data().vatMigrationDone &&
                store.data().partialPaidMigrationDone);
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
    EXPECT_FALSE(store.writeNow());
    // The refusal is recorded as a save error and the change stays unsaved, so a caller that
    // ignores the result of writeNow() can still find out that nothing was written.
    EXPECT_EQ(store.saveError(), QStringLiteral("данные открыты только для чтения"));
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), QByteArray("{}"));
}

// Neither the fix-ups of an older file nor a later change arm a save that could only be refused.
TEST_F(StoreTest, AStoreThatNeverSavesArmsNoDelayedSave) {
    // Both fix-ups that write at once find something to change.
    AppData older;
    // The two invoices give both fix-ups something to do: the first loses its 20% rate, and the
    // second, marked Paid with a single payment of 100, becomes PartiallyPaid. With nothing to
    // change, the test could not tell a refused save from one that was not needed.
    Invoice taxed = invoiceNumbered(QStringLiteral("1"));
    taxed.vatRate = VatRate::R20;
    Invoice partlyPaid = invoiceNumbered(QStringLiteral("2"), QList<Payment>{Payment{}});
    partlyPaid.payments->first().amount = 100;
    partlyPaid.status = InvoiceStatus::Paid;
    older.invoices = {taxed, partlyPaid};
    const QByteArray file = encodeAppData(older);
    writeFile(QStringLiteral("data.json"), file);
    StderrCapture err;
    Store store(dataDir(), Store::Password::Unread, Store::Saving::Never);
    ASSERT_EQ(store.data().invoices.size(), 2);
    EXPECT_EQ(store.data().invoices[0].vatRate, VatRate::None);
    EXPECT_EQ(store.data().invoices[1].status, InvoiceStatus::PartiallyPaid);
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
    waitForASaveArmedNow();
    // The migration is announced, since it did happen in memory. The next check looks for the stem
    // shared by the words for "saved" and "not saved", so it fails on a report of either outcome.
    // An empty saveError() shows that no save was even tried, unlike after writeNow() on such a
    // store.
    EXPECT_TRUE(err.text().contains(QStringLiteral("миграция"))) << err.text().toStdString();
    EXPECT_FALSE(err.text().contains(QStringLiteral("сохран"))) << err.text().toStdString();
    EXPECT_EQ(store.saveError(), QString());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), file);
}

TEST_F(StoreTest, EmptyObjectRunsTheFixUpsAndSavesAfterTheDelay) {
    writeFile(QStringLiteral("data.json"), "{}");
    Store store(dataDir());
    EXPECT_TRUE(store.data().paymentsMigrationDone && store.data().vatMigrationDone &&
                store.data().partialPaidMigrationDone);
    // The constructor has run the fix-ups, but the event loop has not turned since, so their
    // delayed save cannot have started and the file must still be the old one.
    EXPECT_EQ(readFile(QStringLiteral("data.json")), QByteArray("{}"));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return readFile(QStringLiteral("data.json")) != "{}"; }, kDeadlineMs));
    EXPECT_TRUE(saved().paymentsMigrationDone);
}

TEST_F(StoreTest, LegacyOrganizationBecomesTheListAndTheDefault) {
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // Writes the id as upper-case hexadecimal without braces, while QUuid::toString() gives lower
    // case. The checks below compare QUuid values, so the case of the letters in the file does not
    // matter to them.
    const auto orgJson = [](const QUuid& id, const char* name) {
        return QStringLiteral("{\"id\": \"%1\", \"name\": \"%2\"}")
            .arg(id.toString(QUuid::WithoutBraces).toUpper(), QString::fromUtf8(name))
            .toUtf8();
    };
    writeFile(QStringLiteral("data.json"),
              "{\"organizations\": [], \"organization\": " + orgJson(first, "ООО «Старт»") + "}");
    {
        // Loading the old form changes the data and so may arm a delayed save. The scope ends this
        // store before the event loop turns, which drops such a save; otherwise it could replace
        // the file written next.
        Store store(dataDir());
        ASSERT_EQ(store.data().organizations.size(), 1);
        EXPECT_EQ(store.data().organizations[0].name, QStringLiteral("ООО «Старт»"));
        EXPECT_EQ(store.defaultOrganizationId(), first);
    }
    writeFile(QStringLiteral("data.json"),
              "{\"organizations\": [" + orgJson(second, "Б") + ", " + orgJson(first, "А") + "]}");
    Store store(dataDir());
    // The file names no default, so the first organization of the list, `second`, takes the place.
    // After the default is set to `first` and saved, the single `organization` entry in the file
    // carries that one's name too, so the two must be kept in step.
    EXPECT_EQ(store.defaultOrganizationId(), second);
    store.setDefaultOrganizationId(first);
    ASSERT_TRUE(store.writeNow());
    const AppData reloaded = saved();
    EXPECT_EQ(reloaded.organization.name, QStringLiteral("А"));
    EXPECT_EQ(reloaded.defaultOrganizationId, first);
}

TEST_F(StoreTest, SavedFileIsPrettyWithSortedKeysAndNoAbsentOptionals) {
    Store store(dataDir());
    store.change([](AppData& data) {
        Invoice invoice = invoiceNumbered(QStringLiteral("7"));
        // The 123 ms are there to be lost: the file keeps whole seconds, so 1 700 000 000 123 ms
        // is written as 2023-11-14T22:13:20Z and reads back as 1 700 000 000 s. Comparing a
        // reloaded date with the one in memory would fail for that reason.
        invoice.date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
        Torg12Data torg;
        // Puts an object keyed by a line's id inside an object of the invoice, so the key order is
        // checked at depth and not just at the top.
        torg.lineExtras.insert(lineKey(invoice.lines[0].id), Torg12LineExtra{});
        invoice.torg12 = torg;
        data.invoices.append(invoice);
    });
    ASSERT_TRUE(store.writeNow());
    const QByteArray bytes = readFile(QStringLiteral("data.json"));
    EXPECT_TRUE(bytes.contains("\n  \"counterparties\""));
    // An optional that holds nothing leaves no key at all, not a key with null.
    EXPECT_FALSE(bytes.contains("\"expenses\""));
    EXPECT_FALSE(bytes.contains("\"bankDays\""));
    EXPECT_FALSE(bytes.contains("\"password\""));
    EXPECT_TRUE(bytes.contains("\"2023-11-14T22:13:20Z\""));
    rapidjson::Document document;
    document.Parse(bytes.constData(), static_cast<size_t>(bytes.size()));
    ASSERT_FALSE(document.HasParseError());
    EXPECT_TRUE(keysSorted(document));
    EXPECT_EQ(saved().invoices[0].date, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
}

// Each save writes into the memory of the text before it: whether the data grew or shrank, now or
// in a delayed save, the file holds what a fresh encoding of the data gives.
TEST_F(StoreTest, EverySaveIntoTheLastOnesMemoryWritesWhatAFreshEncodingGives) {
    Store store(dataDir(), Store::Password::Unread);
    struct Step {
        int invoices;
        bool delayed;
    };
    // Sizes go up and down across both kinds of save: 50 to 3 shrinks, 3 to 400 grows, 400 to 0
    // empties, and the last step repeats 7 invoices with an immediate save after a delayed one. A
    // tail left from a longer text, or a buffer one kind of save hands to the other in a wrong
    // state, shows in the comparison below.
    const Step steps[] = {{50, false},  {3, false}, {400, true}, {0, true},
                          {120, false}, {7, true},  {7, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.invoices) +
                     (step.delayed ? " invoices, delayed" : " invoices, now"));
        store.change([&](AppData& data) {
            data.invoices.clear();
            for (int i = 0; i < step.invoices; ++i) {
                // Numbers differ in length as well: i = 0 gives "1", i = 4 gives "55555", i = 5
                // gives "6" again. The length of the text is thus no plain multiple of the number
                // of invoices.
                data.invoices.append(invoiceNumbered(QString::number(i + 1).repeated(1 + i % 5)));
            }
        });
        if (step.delayed) {
            // The loop has to turn until the timer has fired, because waitForSaves() does not
            // bring an armed save forward: it waits for saves already handed to the save thread.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, kDeadlineMs));
            store.waitForSaves();
        } else {
            ASSERT_TRUE(store.writeNow());
        }
        EXPECT_EQ(readFile(QStringLiteral("data.json")), encodeAppData(store.data(), PasswordInFile::Omit));
    }
}

TEST_F(StoreTest, BurstOfChangesIsSavedOnceAfterTheLast) {
    Store store(dataDir());
    // Each change comes within the delay the one before armed; a probe armed with each change notes
    // whether the file exists once that change's save would have run.
    QList<bool> savedAfterTheDelayOf;
    int changes = 0;
    std::function<void()> nextChange = [&] {
        // Changes come at about 0, 200 and 400 ms, and their probes run at 440, 640 and 840. Each
        // change arms the 400 ms delay anew, so the one save left falls between 780 and 820 ms:
        // after the second probe and before the third, which gives false, false, true. If a change
        // did not put the save off, the first probe would already find the file.
        const int i = ++changes;
        store.change([i](AppData& data) { data.invoices.append(invoiceNumbered(QString::number(i))); });
        QTimer::singleShot(kAfterTheSaveMs, Qt::PreciseTimer, &m_observer, [&] {
            // By now the timer may have fired while the save thread is still writing. Waiting for
            // it makes the probe tell whether a save was started, not how quick the disk is.
            store.waitForSaves();
            savedAfterTheDelayOf.append(hasDataFile());
        });
        if (i < 3) {
            QTimer::singleShot(kWithinTheDelayMs, Qt::PreciseTimer, &m_observer, nextChange);
        }
    };
    nextChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedAfterTheDelayOf.size() == 3; }, kDeadlineMs));
    EXPECT_EQ(m_notifications, 3);
    EXPECT_EQ(savedAfterTheDelayOf, (QList<bool>{false, false, true})) << "saved only after the last change";
    EXPECT_EQ(saved().invoices.size(), 3);
}

TEST_F(StoreTest, PendingSaveDiesWithTheStore) {
    {
        Store store(dataDir());
        // The change arms a save, and the store ends before the event loop turns again. The wait
        // below outlasts that save's delay, so a timer that survived its store would have written
        // the file by then.
        store.change([](AppData&) {});
    }
    waitForASaveArmedNow();
    EXPECT_FALSE(hasDataFile());
}

TEST_F(StoreTest, KilledSaveLeavesTheOldOrTheNewFile) {
    Store store(dataDir());
    // Big enough that a kill often lands inside a write.
    store.change([](AppData& data) {
        for (int i = 0; i < 3000; ++i) {
            data.invoices.append(invoiceNumbered(QString::number(i)));
        }
    });
    ASSERT_TRUE(store.writeNow());
    // The parent sleeps 20, 35, 50, 65, 80 and 95 ms in the six rounds, so the kills land at
    // different points of the child's saves. waitpid() returns once the child is gone, so nothing
    // is writing when the file is read.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child has no way out of this loop but the kill. That matters: leaving it would run
        // the rest of the test and the fixture's destructors in a second process, on the folder
        // the parent is using.
        if (child == 0) {
            for (int i = 0;; ++i) {
                store.change([i](AppData& data) { data.settings.nextNumber = i; });
                store.writeNow();
            }
        }
        ::usleep(static_cast<useconds_t>(20'000 + round * 15'000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The number set by the child may be any it reached, but the file must decode and hold all
        // 3000 invoices: a file cut short would fail one or the other.
        const AppData onDisk = saved();
        EXPECT_EQ(onDisk.invoices.size(), 3000);
    }
}

// The window thread turns while a delayed save is under way, and that save writes the database as it
// was when the save began: a change made meanwhile waits for the next save.
TEST_F(StoreTest, TheDelayedSaveWritesACopyWhileTheWindowThreadGoesOn) {
    Store store(dataDir());
    store.change([](AppData& data) {
        // Ten thousand invoices make the writing long enough for the window thread to catch a
        // delayed save in the middle.
        for (int i = 0; i < 10000; ++i) {
            data.invoices.append(invoiceNumbered(QString::number(i)));
        }
    });
    ASSERT_TRUE(store.writeNow());
    qint64 numberSaved = -1;
    const bool caught = catchDelayedSaveUnderWay(
        store,
        [&](int attempt) { store.change([&](AppData& data) { data.settings.nextNumber = 100 + attempt; }); },
        [&] {
            // Read before the change that follows: at this moment the store's data is still what
            // the save under way took. The attempt number goes into nextNumber, so a file left by
            // an earlier attempt cannot pass for this one.
            numberSaved = store.data().settings.nextNumber;
            store.change(
                [](AppData& data) { data.invoices.append(invoiceNumbered(QStringLiteral("позже"))); });
        });
    ASSERT_TRUE(caught) << "no delayed save was ever under way while the window thread ran";
    store.waitForSaves();
    const AppData onDisk = saved();
    EXPECT_EQ(onDisk.settings.nextNumber, numberSaved);
    EXPECT_EQ(onDisk.invoices.size(), 10000);
    // The finished save must not clear the mark for the invoice appended while it ran. If it did,
    // the wait below would end at once and the file would lack that invoice.
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, kDeadlineMs));
    EXPECT_EQ(saved().invoices.last().number, QStringLiteral("позже"));
}

// With the changes observed, the delayed save writes the collections the store compares changes with;
// what a change writes while that save runs (one record, another one written back, a record added)
// stays out of it, and the next save writes all of it: each file is the store's data at its save's start.
TEST_F(StoreTest, AnObservedDelayedSaveWritesTheDataAtItsStartAndTheNextOneWhatCameMeanwhile) {
    QObject observer;
    // The slot is empty on purpose of the test: it is the connection that makes the storeChanged
    // signal observed. It ends with the local `observer`, so later tests start without it.
    QObject::connect(&Notifications::instance(), &Notifications::storeChanged, &observer,
                     [](const StoreChange&) {});
    Store store(dataDir(), Store::Password::Unread);
    store.change([](AppData& data) {
        for (int i = 0; i < 10000; ++i) {
            data.invoices.append(invoiceNumbered(QString::number(i)));
        }
        Counterparty buyer;
        buyer.name = QStringLiteral("Покупатель");
        data.counterparties.append(buyer);
        Item item;
        item.name = QStringLiteral("Работы");
        data.items.append(item);
    });
    ASSERT_TRUE(store.writeNow());
    const auto fileOf = [](const AppData& data) { return encodeAppData(data); };
    QByteArray atItsStart;
    bool caught = catchDelayedSaveUnderWay(
        store,
        [&](int attempt) {
            store.change(
                [&](AppData& data) { data.invoices[7].note = QStringLiteral("до %1").arg(attempt); });
        },
        [&] {
            // Has to come before the changes below. It encodes the data as the running save took
            // it, and the file is compared with these bytes once that save is done.
            atItsStart = fileOf(store.data());
            // Invoice 7 was also written just before this save, so the save must hold its "до"
            // note while the store goes on to another. It is written a second time below, and its
            // final text is both pieces joined, which shows that the later write built on the kept
            // one and not on the lent record.
            store.change([](AppData& data) {
                data.invoices[7].note = QStringLiteral("во время");
                data.invoices[3].lines[0].price = 5;
                data.counterparties[0].name = QStringLiteral("Другой покупатель");
            });
            // The other way in: a whole record is copied, edited and written back through
            // updateInvoice(), which tells the store of one invoice where change() gives it access
            // to everything.
            Invoice edited = store.data().invoices[9];
            edited.note = QStringLiteral("записан обратно");
            store.updateInvoice(edited);
            store.change([](AppData& data) {
                data.items[0].price = 12;
                data.invoices[7].note += QStringLiteral(" и ещё");
            });
        });
    ASSERT_TRUE(caught) << "no delayed save was ever under way while the window thread ran";
    store.waitForSaves();
    // Compared through EXPECT_TRUE, so a failure prints the message and not two texts of 10000
    // invoices each.
    EXPECT_TRUE(readFile(QStringLiteral("data.json")) == atItsStart) << "the save under way holds its start";
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, kDeadlineMs));
    EXPECT_TRUE(readFile(QStringLiteral("data.json")) == fileOf(store.data()));
    EXPECT_EQ(saved().invoices[7].note, QStringLiteral("во время и ещё"));

    // A record added while a save runs, and one written after it: the next save holds both.
    caught = catchDelayedSaveUnderWay(
        store,
        [&](int attempt) {
            store.change(
                [&](AppData& data) { data.invoices[1].note = QStringLiteral("до %1").arg(attempt); });
        },
        [&] {
            atItsStart = fileOf(store.data());
            // An added record changes the list itself, not just a record in it, so the running
            // save and the store can no longer share one list. The note written afterwards must
            // land in the store's list and stay out of the one being saved.
            store.change(
                [](AppData& data) { data.invoices.append(invoiceNumbered(QStringLiteral("новый"))); });
            store.change([](AppData& data) { data.invoices[2].note = QStringLiteral("после нового"); });
        });
    ASSERT_TRUE(caught) << "no delayed save was ever under way while the window thread ran";
    store.waitForSaves();
    EXPECT_TRUE(readFile(QStringLiteral("data.json")) == atItsStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, kDeadlineMs));
    EXPECT_TRUE(readFile(QStringLiteral("data.json")) == fileOf(store.data()));
    EXPECT_EQ(saved().invoices.last().number, QStringLiteral("новый"));
}

// An immediate save made while a delayed one is under way waits for it: the two never write at once,
// and the data file ends with the newer data even when it is written faster than the older.
TEST_F(StoreTest, AnImmediateSaveWaitsForTheDelayedOneUnderWay) {
    Store store(dataDir());
    store.change([](AppData& data) {
        for (int i = 0; i < 10000; ++i) {
            data.invoices.append(invoiceNumbered(QString::number(i)));
        }
    });
    ASSERT_TRUE(store.writeNow());
    std::atomic<bool> twoAtOnce = false;
    bool wroteNow = false;
    const bool caught = catchDelayedSaveUnderWay(
        store,
        [&](int attempt) { store.change([&](AppData& data) { data.settings.nextNumber = 100 + attempt; }); },
        [&] {
            std::atomic<bool> done = false;
            // A save's temporary file is named data.json. plus a suffix, so two such names at one
            // moment mean two saves writing. The watcher samples the folder: it may miss a short
            // overlap, but one save alone does not set the flag. It starts before writeNow(),
            // which blocks this thread, and is joined before the lambda's locals go away.
            std::thread watcher([&] {
                const QDir folder(dataDir());
                while (!done) {
                    if (folder.entryList({QStringLiteral("data.json.*")}, QDir::Files | QDir::Hidden).size() >
                        1) {
                        twoAtOnce = true;
                    }
                }
            });
            store.change([](AppData& data) {
                // Emptying the list makes the newer save far quicker to write than the 10000
                // invoices of the older. Without the wait the older one would finish last and put
                // its data back, which the checks at the end would show.
                data.invoices.clear();
                data.settings.numberPrefix = QStringLiteral("Последнее-");
            });
            wroteNow = store.writeNow();
            done = true;
            watcher.join();
        });
    ASSERT_TRUE(caught) << "no delayed save was ever under way while the window thread ran";
    EXPECT_TRUE(wroteNow);
    EXPECT_FALSE(twoAtOnce) << "two saves wrote the data file at once";
    store.waitForSaves();
    const AppData onDisk = saved();
    EXPECT_EQ(onDisk.settings.numberPrefix, QStringLiteral("Последнее-"));
    EXPECT_TRUE(onDisk.invoices.isEmpty());
}

// A delayed save that fails is reported as an immediate one is: once, until a save works again.
TEST_F(StoreTest, AFailingDelayedSaveIsReportedOnce) {
    QTemporaryDir gone;
    Store store(gone.path());
    // The folder goes after the store has been built on it, so the store itself is sound and each
    // save fails at its first step, creating the temporary file.
    ASSERT_TRUE(gone.remove());
    QStringList reasons;
    QObject::connect(&Notifications::instance(), &Notifications::saveFailed, &m_observer,
                     [&](const QString& reason) { reasons.append(reason); });
    StderrCapture err;
    // Both failures write their line to standard error, which is what the loop waits for, but the
    // saveFailed signal comes with the first alone. A user interface listening to it shows one
    // message for a lasting fault.
    for (int i = 0; i < 2; ++i) {
        store.change([i](AppData& data) { data.settings.nextNumber = i; });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return err.text().count(QStringLiteral("ОШИБКА: data.json не сохранён")) == i + 1; },
            kDeadlineMs));
    }
    EXPECT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons.value(0).startsWith(QStringLiteral("не удалось создать временный файл")))
        << reasons.value(0).toStdString();
    EXPECT_TRUE(store.hasUnsavedChanges());
}

// What saveError() tells is the outcome of the newest save, immediate or delayed: a save that works
// clears the failure before it, and one that fails after a working one sets it and is announced.
TEST_F(StoreTest, TheSaveErrorIsTheNewestSaves) {
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Store store(folder);
    QStringList announced;
    QObject::connect(&Notifications::instance(), &Notifications::saveFailed, &m_observer,
                     [&](const QString& reason) { announced.append(reason); });
    StderrCapture err;
    enum class Way { Now, Delayed };
    // announcedAfter grows only on a step that fails after one that worked: steps 2, 4 and 7 bring
    // it to 1, 2 and 3. Step 5 fails after a failure and stays at 2, though its change is newer,
    // and the kind of save makes no difference.
    const struct {
        const char* name;
        Way way;
        bool works;
        qsizetype announcedAfter;
    } steps[] = {
        {"an immediate save that works", Way::Now, true, 0},
        {"an immediate save that fails", Way::Now, false, 1},
        {"an immediate save that works again", Way::Now, true, 1},
        {"a delayed save that fails", Way::Delayed, false, 2},
        {"a delayed save that fails again", Way::Delayed, false, 2},
        {"a delayed save that works", Way::Delayed, true, 2},
        {"an immediate save that fails after it", Way::Now, false, 3},
    };
    int number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.works) {
            ASSERT_TRUE(QDir().mkpath(folder));
        } else {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
        ++number;
        store.change([number](AppData& data) { data.settings.nextNumber = number; });
        if (step.way == Way::Now) {
            EXPECT_EQ(store.writeNow(), step.works);
        } else {
            // A failed save leaves hasUnsavedChanges() true, as it was before, so it cannot tell
            // when the save has run. One more error line than before does.
            const qsizetype failuresBefore = err.text().count(QStringLiteral("не сохранён"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return step.works ? !store.hasUnsavedChanges()
                                      : err.text().count(QStringLiteral("не сохранён")) > failuresBefore;
                },
                kDeadlineMs));
        }
        EXPECT_EQ(store.saveError().isEmpty(), step.works) << store.saveError().toStdString();
        EXPECT_EQ(announced.size(), step.announcedAfter);
        EXPECT_EQ(store.hasUnsavedChanges(), !step.works);
    }
}

// Observed or not, a change is compared with the snapshot of the records or scanned whole: either way
// no number that is not finite stays, whether it comes with an added record, a changed one or one
// put in front of the others.
TEST_F(StoreTest, NumbersThatAreNotFiniteNeverEnterTheDatabase) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "changes observed" : "nobody observes the records");
        QObject observer;
        if (observed) {
            QObject::connect(&Notifications::instance(), &Notifications::storeChanged, &observer,
                             [](const StoreChange&) {});
        }
        QTemporaryDir folder;
        Store store(folder.path(), Store::Password::Unread);
        store.change([](AppData& data) { data.invoices.append(invoiceNumbered(QStringLiteral("0"))); });
        // One change puts such numbers into a line, a payment, the settings and a bank day, so the
        // cleaning has to reach nested lists and values outside the invoices. Each becomes 0, be
        // it NaN or an infinity of either sign.
        store.change([](AppData& data) {
            Invoice invoice = invoiceNumbered(QStringLiteral("1"));
            invoice.lines[0].qty = kInfinity;
            invoice.lines[0].price = kNaN;
            invoice.payments = QList<Payment>{Payment{}};
            invoice.payments->first().amount = -kInfinity;
            data.invoices.append(invoice);
            data.settings.stamp.opacity = kNaN;
            data.bankDays = QList<BankDay>{BankDay{}};
            data.bankDays->first().end = kNaN;
        });
        // A reference into the store's list: it is good for the checks below but not after the
        // next change, which may move the records.
        const Invoice& stored = store.data().invoices[1];
        EXPECT_EQ(stored.lines[0].qty, 0);
        EXPECT_EQ(stored.lines[0].price, 0);
        EXPECT_EQ(stored.paymentList()[0].amount, 0);
        EXPECT_EQ(store.data().settings.stamp.opacity, 0);
        EXPECT_EQ(store.data().bankDays->first().end, 0);

        store.change([](AppData& data) { data.invoices[0].lines[0].price = kNaN; });
        EXPECT_EQ(store.data().invoices[0].lines[0].price, 0);
        // Putting a record in front shifts the others: "0" goes from index 0 to 1 and "1" from 1
        // to 2, so invoices[2] is the one with the payment. A comparison by index alone sees three
        // differing places here, and the new number must be found in both the added record and the
        // shifted one.
        store.change([](AppData& data) {
            Invoice first = invoiceNumbered(QStringLiteral("в начало"));
            first.lines[0].qty = -kInfinity;
            data.invoices.prepend(first);
            data.invoices[2].payments->first().amount = kNaN;
        });
        EXPECT_EQ(store.data().invoices[0].lines[0].qty, 0);
        EXPECT_EQ(store.data().invoices[2].paymentList()[0].amount, 0);
        EXPECT_TRUE(store.writeNow());
    }
}

// Whether the thread `tid` of this process sleeps (waits on a lock or a condition).
bool threadSleeps(pid_t tid) {
    // The kernel's line reads as the id, the name in brackets, then one letter for the state. The
    // name may itself contain spaces and brackets, so the last closing bracket is looked for, and
    // the letter stands two places after it. 'S' covers a wait of any cause, an idle event loop
    // included. False also when the entry cannot be opened, as for a thread that has ended.
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line[state] == 'S';
}

// The data file's writer of the test: a delayed save (on the save thread) waits until it is let go and
// then writes; an immediate one (on the window's thread) fails.
class HeldWriter {
public:
    // The function keeps `this`, so a HeldWriter must outlive the store it is given to; the tests
    // declare it first for that reason. The thread it runs on decides its part: the window's
    // thread gets a failure without touching the file.
    Store::FileWriter writer() {
        return [this](const QString& path, const QByteArray& bytes,
                      const DurableFile::MayRemove& mayRemove) -> Result<DurableFile::Replaced, QString> {
            if (::gettid() == m_windowThread) {
                return QStringLiteral("диск полон");
            }
            std::unique_lock lock(m_mutex);
            // Counted before the wait, so a test can see that a save has reached the writer, and
            // by then its bytes are fixed. Waiting gives up the mutex, which lets delayedStarted()
            // read the count meanwhile. Once released, later delayed saves pass straight through,
            // as m_released is not set back.
            ++m_delayedStarted;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            return DurableFile::replace(path, bytes, mayRemove);
        };
    }
    int delayedStarted() {
        const std::lock_guard lock(m_mutex);
        return m_delayedStarted;
    }
    // Lets the delayed saves go once the window's thread sleeps (waiting for them).
    std::thread releaseWhenTheWindowWaits() {
        // To be started before the call that blocks the window's thread, since nothing else would
        // let the held save go. The caller has to join the thread returned.
        return std::thread([this] {
            while (!threadSleeps(m_windowThread)) {
                std::this_thread::yield();
            }
            const std::lock_guard lock(m_mutex);
            m_released = true;
            m_changed.notify_all();
        });
    }

private:
    // Taken when the object is built, so it must be built on the window's thread; otherwise the
    // two branches of the writer would be mixed up.
    const pid_t m_windowThread = ::gettid();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_delayedStarted = 0;
    bool m_released = false;
};

// A delayed save under way holds the changes before it: when the newer one waiting is dropped for an
// immediate save and that save fails, the newer changes are still unsaved, and the file holds the older.
TEST_F(StoreTest, ASaveIsCreditedOnlyWithTheChangesItHolds) {
    HeldWriter held;
    Store store(dataDir(), Store::Password::Unread, Store::Saving::Allowed, held.writer());
    StderrCapture err;
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("А-"); });
    // Once the writer has been entered, this save's bytes hold "А-" and a later change cannot
    // alter them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.delayedStarted() == 1; }, kDeadlineMs));
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
    // Once this probe runs, the change's own delayed save has been handed over and waits.
    bool probed = false;
    QTimer::singleShot(kAfterTheSaveMs, Qt::PreciseTimer, &m_observer, [&] { probed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed; }, kDeadlineMs));
    ASSERT_EQ(held.delayedStarted(), 1);

    // writeNow() drops the waiting save with "Б-" and sleeps until the held one is done. The
    // releaser sees that sleep and lets it write "А-", and then the immediate save fails. Success
    // of the held save must not be credited to the newer change: "Б-" is in no file, so the store
    // still has unsaved changes.
    std::thread releaser = held.releaseWhenTheWindowWaits();
    EXPECT_FALSE(store.writeNow());
    releaser.join();
    EXPECT_EQ(held.delayedStarted(), 1) << "the newer delayed save was dropped unrun";
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.saveError(), QStringLiteral("диск полон"));
    EXPECT_EQ(saved().settings.numberPrefix, QStringLiteral("А-"));
}

// A delayed save lent the lists while an older one still reads them writes what was kept aside for it.
TEST_F(StoreTest, ASaveLentTheListsWhileAnOlderOneReadsThemWritesWhatWasKeptAside) {
    QObject observer;
    QObject::connect(&Notifications::instance(), &Notifications::storeChanged, &observer,
                     [](const StoreChange&) {});
    HeldWriter held;
    Store store(dataDir(), Store::Password::Unread, Store::Saving::Allowed, held.writer());
    store.change([](AppData& data) {
        for (const char* number : {"1", "2", "3"}) {
            data.invoices.append(invoiceNumbered(QString::fromLatin1(number)));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.delayedStarted() == 1; }, kDeadlineMs));
    // The first save is held while reading the lent lists, so this note cannot go into them and is
    // kept aside. The second save borrows the same lists, and without the part kept aside it would
    // write invoice 2 without its note.
    store.change([](AppData& data) { data.invoices[1].note = QStringLiteral("во время"); });
    bool probed = false;
    QTimer::singleShot(kAfterTheSaveMs, Qt::PreciseTimer, &m_observer, [&] { probed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed; }, kDeadlineMs));

    // waitForSaves() sleeps until both saves are done: the held one, and behind it the one handed
    // over before the probe ran. A count of 2 shows that, unlike before an immediate save, the
    // waiting one is run and not dropped.
    std::thread releaser = held.releaseWhenTheWindowWaits();
    store.waitForSaves();
    releaser.join();
    EXPECT_EQ(held.delayedStarted(), 2);
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(saved().invoices.value(1).note, QStringLiteral("во время"));
}

TEST_F(StoreTest, FailedSaveIsReported) {
    QTemporaryDir gone;
    Store store(gone.path());
    ASSERT_TRUE(gone.remove());
    StderrCapture err;
    EXPECT_FALSE(store.writeNow());
    EXPECT_TRUE(err.text().startsWith(QStringLiteral("ОШИБКА: data.json не сохранён: ")))
        << err.text().toStdString();
}

TEST_F(StoreTest, UpdatesPostEvenWhenNothingMatches) {
    Store store(dataDir());
    // No stored invoice has this id: nothing is added, yet the notification is still sent. The
    // same holds for the organization below, where no id means the default one; as there is none,
    // the function is not called.
    store.updateInvoice(invoiceNumbered(QStringLiteral("1")));
    EXPECT_TRUE(store.data().invoices.isEmpty());
    bool called = false;
    store.updateOrganization(std::nullopt, [&](Organization&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(m_notifications, 2);

    Organization org;
    org.name = QStringLiteral("ООО «Север»");
    store.change([&](AppData& data) {
        data.organizations = {org};
        data.defaultOrganizationId = org.id;
        data.invoices = {invoiceNumbered(QStringLiteral("5"))};
    });
    Invoice changed = store.data().invoices[0];
    changed.note = QStringLiteral("Договор 12");
    store.updateInvoice(changed);
    EXPECT_EQ(store.data().invoices[0].note, QStringLiteral("Договор 12"));
    store.updateOrganization(std::nullopt, [](Organization& o) { o.defaultVatRate = VatRate::R20; });
    EXPECT_EQ(store.data().organizations[0].defaultVatRate, VatRate::R20);
    // The default organization is held twice, in the list and on its own, and an update through
    // the store has to reach both.
    EXPECT_EQ(store.data().organization.defaultVatRate, VatRate::R20);
}

// The default folder and "~" are worked out under a temporary home.
class SupportDirTest : public TempDataDirTest {
protected:
    // The base class goes first because dataDir() is needed for the new values. The environment
    // belongs to the process, so the old values are kept here and put back in TearDown() for the
    // tests that follow. HOME decides what "~" means, while XDG_DATA_HOME decides the default data
    // folder on Linux.
    void SetUp() override {
        TempDataDirTest::SetUp();
        m_home = qgetenv("HOME");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dataDir().toUtf8());
        qputenv("XDG_DATA_HOME", filePath(QStringLiteral("share")).toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", m_home);
        qputenv("XDG_DATA_HOME", m_dataHome);
        TempDataDirTest::TearDown();
    }
    QString shareFolder(const QString& name) const { return filePath(QStringLiteral("share/") + name); }

    QByteArray m_home;
    QByteArray m_dataHome;
};

TEST_F(SupportDirTest, TildeInTheVariableMeansHome) {
    // No shell is involved, so the store itself has to expand "~". It also creates the folder,
    // with the parent that was missing.
    qputenv("ZARNIK_DATA_DIR", "~/Учёт/2025");
    EXPECT_EQ(Store::supportDir(), filePath(QStringLiteral("Учёт/2025")));
    EXPECT_TRUE(QFileInfo(filePath(QStringLiteral("Учёт/2025"))).isDir());
}

TEST_F(SupportDirTest, EmptyVariableUsesTheDefaultFolder) {
    // A variable set to nothing counts as not set; taken as a path it would mean the current
    // folder.
    qputenv("ZARNIK_DATA_DIR", "");
    EXPECT_EQ(Store::supportDir(), shareFolder(QStringLiteral("Зарник")));
    EXPECT_TRUE(QFileInfo(shareFolder(QStringLiteral("Зарник"))).isDir());
}

TEST_F(SupportDirTest, FormerFolderMovesOnlyWhenTheNewOneIsAbsent) {
    qunsetenv("ZARNIK_DATA_DIR");
    ASSERT_TRUE(QDir().mkpath(shareFolder(QStringLiteral("Кельвара"))));
    writeFile(QStringLiteral("share/Кельвара/data.json"), "{}");
    // The call does more than return a path: it renames the former folder on the way. The file is
    // then found under the new name and the old folder is gone, so no second copy of the data is
    // left.
    EXPECT_EQ(Store::supportDir(), shareFolder(QStringLiteral("Зарник")));
    EXPECT_EQ(readFile(QStringLiteral("share/Зарник/data.json")), QByteArray("{}"));
    EXPECT_FALSE(QFileInfo::exists(shareFolder(QStringLiteral("Кельвара"))));
}

TEST_F(SupportDirTest, FormerFolderStaysWhenBothExist) {
    qunsetenv("ZARNIK_DATA_DIR");
    ASSERT_TRUE(QDir().mkpath(shareFolder(QStringLiteral("Кельвара"))));
    ASSERT_TRUE(QDir().mkpath(shareFolder(QStringLiteral("Зарник"))));
    writeFile(QStringLiteral("share/Кельвара/data.json"), "{}");
    // With both folders present nothing is moved or merged: the new one is used even though it is
    // empty, and the former keeps its file. Moving would have to overwrite or mix two sets of
    // data.
    EXPECT_EQ(Store::supportDir(), shareFolder(QStringLiteral("Зарник")));
    EXPECT_EQ(readFile(QStringLiteral("share/Кельвара/data.json")), QByteArray("{}"));
    EXPECT_FALSE(QFileInfo::exists(shareFolder(QStringLiteral("Зарник/data.json"))));
}

// A save whose Nth file operation fails, or at which it stops as a crash would, for every N until it
// ends by itself: data.json holds the old data or the new, whole; a failed save says so and its changes
// stay unsaved; the next start reads one of the two and finds nothing written half beside it.
TEST_F(StoreTest, AFaultAtAnyStepOfASaveLeavesTheOldFileOrTheNew) {
    Invoice old;
    old.number = QStringLiteral("1");
    AppData data;
    data.invoices.append(old);
    // With the marks set, loading has nothing to convert, so the appended invoice is the one
    // difference between the old file and the new.
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    const QByteArray before = encodeAppData(data);
    const auto numbers = [](const AppData& saved) {
        QStringList list;
        for (const Invoice& invoice : saved.invoices) {
            list.append(invoice.number);
        }
        return list;
    };
    const QStringList oldNumbers{QStringLiteral("1")};
    const QStringList newNumbers{QStringLiteral("1"), QStringLiteral("2")};
    for (const FaultyFileSystem::Fault fault : kBothFaults) {
        // n moves the fault one file operation further each time. When it did not strike, the save
        // had fewer than n operations, every step has been tried and the loop ends; the limit of
        // 100 stops a save whose operations never run out.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(
                QStringLiteral("%1 at file operation %2").arg(faultName(fault)).arg(n).toStdString());
            ASSERT_LT(n, 100) << "the save never ends by itself";
            // Each round starts from the same folder with just the old file; the lock file and
            // leftovers of the round before are gone.
            QDir(dataDir()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dataDir()));
            writeFile(QStringLiteral("data.json"), before);
            Store store(dataDir());
            store.change([](AppData& d) {
                Invoice added;
                added.number = QStringLiteral("2");
                d.invoices.append(added);
            });
            FaultyFileSystem faulty(n, fault);
            bool written = false;
            QString said;
            {
                StderrCapture errors;
                // In force for this block alone, so that n counts the operations of the save and
                // not those of loading, and the checks below read through the real file system.
                const FileSystem::Use use(faulty);
                written = store.writeNow();
                said = errors.text();
            }
            EXPECT_EQ(said.startsWith(QStringLiteral("ОШИБКА: data.json не сохранён: ")), !written)
                << said.toStdString();
            const QByteArray onDisk = readFile(QStringLiteral("data.json"));
            const QStringList saved = numbers(decodeAppData(onDisk));
            if (!faulty.struck()) {
                EXPECT_TRUE(written);
                EXPECT_EQ(saved, newNumbers);
                break;
            }
            // After a fault the file is either byte for byte the old one or decodes to the new
            // list; which of the two depends on whether the fault came before or after the new
            // file took its place.
            EXPECT_TRUE(onDisk == before || saved == newNumbers) << onDisk.left(200).toStdString();
            // After a failure the process goes on, so its word must match the disk: false means
            // old data, unsaved changes and no temporary file left. A save can also be struck and
            // still report success, and then the new data must be there. At a simulated crash the
            // return value and the store's state mean nothing, so just the file counts.
            if (fault == FaultyFileSystem::Fault::Fail) {
                EXPECT_EQ(saved, written ? newNumbers : oldNumbers);
                EXPECT_EQ(store.hasUnsavedChanges(), !written);
                EXPECT_EQ(QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                          QStringList{QStringLiteral("data.json")});
            }
            // The next start.
            DataFolderLock lock(dataDir());
            ASSERT_EQ(lock.tryLock(), DataFolderLock::Taking::Taken);
            // Checked once the lock is held and before the store loads: what a stopped save may
            // have left beside data.json has to be gone by then, with the lock's own file as the
            // one addition.
            EXPECT_EQ(QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{QStringLiteral("data.json"), DataFolderLock::fileName()}));
            const Store next(dataDir());
            EXPECT_EQ(numbers(next.data()), saved);
        }
    }
}

} // namespace
