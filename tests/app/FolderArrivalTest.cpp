// The window's data folder replaced at its path after the start (a stick mounted over it): the window
// reads what is there, and keeps its own changes in a file of their own first, saying so.

#include "LaunchedAppTest.h"
#include "NumberedInvoices.h"
#include "../model/StderrCapture.h"
#include "TestSupport.h"
#include "app/FolderArrival.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "model/RecordCoding.h"

#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <optional>

#include <cstdio>

namespace {

constexpr int kSettleMs = 30000;

// Checks, then lets the timers look again until the arrival is taken or held back.
void settle(FolderArrival& arrival) {
    arrival.check();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return arrival.standing() != FolderArrival::Standing::Changing; }, kSettleMs));
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class FolderArrivalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        write(QStringLiteral("data.json"), encodeAppData(dataWith({"1"})));
        m_store.reset(std::make_unique<Store>(folder(), Store::Password::Unread));
        // A file that arrived is read at the second look, and one that does not read is taken at the next.
        m_store->setArrivalTimes(0, 0);
        m_window.show();
    }

    QString folder() const { return m_root.filePath(QStringLiteral("data")); }
    QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile out(inFolder(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Another folder at the path, with data.json holding those invoices unless absent.
    void coverFolder(const std::optional<QStringList>& numbers) const {
        ASSERT_TRUE(QDir().rename(folder(), m_root.filePath(QStringLiteral("covered"))));
        ASSERT_TRUE(QDir().mkpath(folder()));
        if (numbers) {
            write(QStringLiteral("data.json"), encodeAppData(dataWith(*numbers)));
        }
    }
    QStringList copies() const {
        return QDir(folder()).entryList({QStringLiteral("data-unsaved-*.json")}, QDir::Files);
    }
    void addInvoice(const QString& number) {
        m_store->change([&](AppData& data) { data.invoices.append(dataWith({number}).invoices); });
    }

    QTemporaryDir m_root;
    SharedStore m_store;
    QWidget m_window;
    StderrCapture m_stderr;
};

// Changed in the window: its data go to a copy, the folder's data.json is loaded and not written,
// and the alert names both files.
TEST_F(FolderArrivalTest, ChangesMadeBeforeTheFolderAppearedAreKeptInACopyAndTold) {
    addInvoice(QStringLiteral("2"));
    coverFolder(QStringList{"7", "8", "9"});
    const QByteArray stored = contentOf(inFolder(QStringLiteral("data.json")));
    FolderArrival arrival(*m_store, [this] { return &m_window; });
    settle(arrival);

    ASSERT_EQ(copies().size(), 1);
    const QString copy = inFolder(copies().first());
    EXPECT_EQ(numbersOf(decodeAppData(contentOf(copy))), QStringList({"1", "2"}));
    EXPECT_EQ(numbersOf(m_store->data()), QStringList({"7", "8", "9"}));
    EXPECT_FALSE(m_store->hasUnsavedChanges());
    QPointer<QMessageBox> alert = arrival.alert();
    ASSERT_FALSE(alert.isNull());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->parentWidget(), &m_window);
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("«") + copy + QStringLiteral("»")))
        << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(QStringLiteral("«") + inFolder(QStringLiteral("data.json")) +
                                       QStringLiteral("»")))
        << alert->text().toStdString();

    // Checked again once the folder is the store's: nothing more happens.
    settle(arrival);
    EXPECT_EQ(copies().size(), 1);
    m_store->writeNow();
    EXPECT_EQ(contentOf(inFolder(QStringLiteral("data.json"))), stored) << "written without a change";
}

// Without a change the folder's data are simply loaded; a folder without data.json takes the window's.
TEST_F(FolderArrivalTest, WithoutChangesOrWithoutDataFileNothingIsKeptAside) {
    const struct {
        const char* what;
        bool change;
        std::optional<QStringList> stored;
        QStringList shown;
        QStringList saved; // once the window saves
    } cases[] = {
        {"no change", false, QStringList{"7"}, {"7"}, {"7"}},
        {"no data file, no change", false, std::nullopt, {"1"}, {"1"}},
        {"no data file, a change", true, std::nullopt, {"1", "2"}, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.change) {
            addInvoice(QStringLiteral("2"));
        }
        coverFolder(c.stored);
        FolderArrival arrival(*m_store, [this] { return &m_window; });
        settle(arrival);
        EXPECT_EQ(arrival.alert(), nullptr);
        EXPECT_EQ(copies(), QStringList());
        EXPECT_EQ(numbersOf(m_store->data()), c.shown);
        m_store->writeNow();
        EXPECT_EQ(numbersOf(decodeAppData(contentOf(inFolder(QStringLiteral("data.json"))))), c.saved);
        m_store.reset();
        QDir(m_root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root.path()));
    }
}

// A copy that cannot be written: the window keeps its data, writes nothing there and says so once.
TEST_F(FolderArrivalTest, ACopyThatCannotBeWrittenKeepsTheWindowsDataAndIsToldOnce) {
    addInvoice(QStringLiteral("2"));
    coverFolder(QStringList{"7"});
    const QByteArray stored = contentOf(inFolder(QStringLiteral("data.json")));
    UnwritableFolder unwritable(folder());
    ASSERT_TRUE(unwritable.holds());
    FolderArrival arrival(*m_store, [this] { return &m_window; });
    settle(arrival);
    QPointer<QMessageBox> alert = arrival.alert();
    ASSERT_FALSE(alert.isNull());
    EXPECT_TRUE(alert->text().contains(QStringLiteral("не удалось записать"))) << alert->text().toStdString();
    alert->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    settle(arrival);
    EXPECT_EQ(arrival.alert(), nullptr) << "told again";
    EXPECT_EQ(numbersOf(m_store->data()), QStringList({"1", "2"}));
    EXPECT_FALSE(m_store->writeNow());

    unwritable.release();
    settle(arrival);
    EXPECT_EQ(copies().size(), 1);
    EXPECT_EQ(numbersOf(m_store->data()), QStringList{"7"});
    EXPECT_EQ(contentOf(inFolder(QStringLiteral("data.json"))), stored);
    if (QMessageBox* kept = arrival.alert()) {
        kept->close();
    }

    // After a copy that worked, the next that fails is told again.
    addInvoice(QStringLiteral("8"));
    write(QStringLiteral("data.json"), encodeAppData(dataWith({"7", "9"})));
    UnwritableFolder again(folder());
    ASSERT_TRUE(again.holds());
    settle(arrival);
    alert = arrival.alert();
    ASSERT_FALSE(alert.isNull()) << "a failure after a copy that worked was not told";
    EXPECT_TRUE(alert->text().contains(QStringLiteral("не удалось записать"))) << alert->text().toStdString();
    EXPECT_EQ(numbersOf(m_store->data()), QStringList({"7", "8"}));
    again.release();
}

// A name for the kept copy that a link holds, even one to nowhere, is taken: the copy goes under
// another name and never through the link.
TEST_F(FolderArrivalTest, ANameALinkHoldsIsNotTheKeptCopys) {
    addInvoice(QStringLiteral("2"));
    coverFolder(QStringList{"7"});
    // Links at every name the copy could take within the next seconds.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList targets;
    for (int second = 0; second < 30; ++second) {
        const QString name = QStringLiteral("data-unsaved-") +
                             now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                             QStringLiteral(".json");
        targets.append(m_root.filePath(QStringLiteral("outside-%1.json").arg(second)));
        ASSERT_TRUE(QFile::link(targets.last(), inFolder(name)));
    }
    FolderArrival arrival(*m_store, [this] { return &m_window; });
    settle(arrival);
    for (const QString& target : targets) {
        EXPECT_FALSE(QFileInfo::exists(target)) << "written through the link to " << target.toStdString();
    }
    QStringList kept;
    for (const QString& name : copies()) {
        if (!QFileInfo(inFolder(name)).isSymLink()) {
            kept.append(name);
        }
    }
    ASSERT_EQ(kept.size(), 1) << copies().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(numbersOf(decodeAppData(contentOf(inFolder(kept.first())))), QStringList({"1", "2"}));
    EXPECT_EQ(numbersOf(m_store->data()), QStringList{"7"});
}

// A data.json copied into the folder slowly, each piece standing still long enough to be taken as it
// is: one copy aside, replaced as the file grows, told once; the whole file is loaded at the end.
TEST_F(FolderArrivalTest, AFileThatKeepsArrivingCutIsKeptAsideOnceAndToldOnce) {
    m_store.reset();
    ASSERT_TRUE(QFile::remove(inFolder(QStringLiteral("data.json"))));
    m_store.reset(std::make_unique<Store>(folder(), Store::Password::Unread));
    m_store->setArrivalTimes(0, 0);
    QStringList numbers;
    for (int number = 1; number <= 100; ++number) {
        numbers.append(QString::number(number));
    }
    const QByteArray theirs = encodeAppData(dataWith(numbers));
    FolderArrival arrival(*m_store, [this] { return &m_window; });
    QFile out(inFolder(QStringLiteral("data.json")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const qsizetype piece = theirs.size() / 4 + 1;
    int alerts = 0;
    QPointer<QMessageBox> last;
    for (qsizetype at = 0; at + piece < theirs.size(); at += piece) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(out.write(theirs.mid(at, piece)) > 0 && out.flush());
        settle(arrival);
        const QStringList corrupt =
            QDir(folder()).entryList({QStringLiteral("data-corrupt-*.json")}, QDir::Files);
        ASSERT_EQ(corrupt.size(), 1) << corrupt.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(contentOf(inFolder(corrupt.first())), theirs.left(at + piece));
        if (arrival.alert() && arrival.alert() != last) {
            ++alerts;
            last = arrival.alert();
            EXPECT_TRUE(last->text().contains(QStringLiteral("приходит нечитаемым")))
                << last->text().toStdString();
            EXPECT_TRUE(last->text().contains(inFolder(corrupt.first()))) << last->text().toStdString();
            last->close();
        }
    }
    EXPECT_EQ(alerts, 1);
    ASSERT_TRUE(out.write(theirs.mid(theirs.size() / piece * piece)) >= 0 && out.flush());
    out.close();
    ASSERT_EQ(contentOf(inFolder(QStringLiteral("data.json"))), theirs);
    settle(arrival);
    EXPECT_EQ(numbersOf(m_store->data()), numbers);
    EXPECT_EQ(m_store->corruptCopy(), QString()) << "the whole file read is still told as cut";
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("data-corrupt-*.json")}, QDir::Files).size(), 1);
    EXPECT_EQ(m_stderr.text().count(QStringLiteral("не разбирается")), 1) << m_stderr.text().toStdString();
}

// A file still being written is waited for by timers: the look returns at once, the window's loop
// goes on, and what waits for the file runs once it is taken. The folder's watcher sees a file renamed
// in without any periodic look.
TEST_F(FolderArrivalTest, AFileStillBeingWrittenIsWaitedForByTimersAndSeenByTheWatcher) {
    const struct {
        const char* what;
        bool watched; // only the watcher, no look of the test's own
        bool empty;   // the folder had no data.json
    } cases[] = {{"a command's look", false, false},
                 {"the watcher", true, false},
                 {"the watcher, into an empty folder", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.empty) {
            m_store.reset();
            ASSERT_TRUE(QFile::remove(inFolder(QStringLiteral("data.json"))));
            m_store.reset(std::make_unique<Store>(folder(), Store::Password::Unread));
        }
        // Read once it has stood still for a moment.
        m_store->setArrivalTimes(300, 600000);
        FolderArrival arrival(*m_store, [this] { return &m_window; });
        if (c.watched) {
            arrival.watch();
        }
        const QByteArray theirs = encodeAppData(dataWith({"7"}));
        write(QStringLiteral("data.json.sync"), theirs);
        ASSERT_EQ(std::rename(QFile::encodeName(inFolder(QStringLiteral("data.json.sync"))).constData(),
                              QFile::encodeName(inFolder(QStringLiteral("data.json"))).constData()),
                  0);
        QStringList seen;
        if (!c.watched) {
            EXPECT_EQ(arrival.standing(), FolderArrival::Standing::Changing);
            arrival.whenCurrent([&] { seen = numbersOf(m_store->data()); });
            EXPECT_EQ(seen, QStringList()) << "ran before the file was taken";
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return numbersOf(m_store->data()) == QStringList{"7"}; }, kSettleMs));
        if (!c.watched) {
            EXPECT_EQ(seen, QStringList{"7"});
        }
        // Nothing waits now: what asks runs at once.
        EXPECT_EQ(arrival.standing(), FolderArrival::Standing::Current);
        bool ran = false;
        arrival.whenCurrent([&] { ran = true; });
        EXPECT_TRUE(ran);
        m_store.reset();
        QDir(m_root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root.path()));
    }
}

// The copy kept when another data file is taken holds no e-mail password, whether the window set it or
// an old file carried it in the clear.
TEST_F(FolderArrivalTest, TheCopyKeptAsideHoldsNoMailPassword) {
    const QString secret = QStringLiteral("секрет-почты");
    const struct {
        const char* what;
        bool inOldFile;
    } cases[] = {{"set in the window", false}, {"carried by the old file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.inOldFile) {
            AppData old = dataWith({"1"});
            old.settings.email.password = secret;
            write(QStringLiteral("data.json"), encodeAppData(old, PasswordInFile::Write));
            m_store.reset(std::make_unique<Store>(folder(), Store::Password::Unread));
            m_store->setArrivalTimes(0, 0);
            ASSERT_EQ(m_store->data().settings.email.password, secret);
            addInvoice(QStringLiteral("2"));
        } else {
            m_store->change([&](AppData& data) { data.settings.email.password = secret; });
        }
        coverFolder(QStringList{"7"});
        FolderArrival arrival(*m_store, [this] { return &m_window; });
        settle(arrival);
        ASSERT_EQ(copies().size(), 1);
        const QByteArray copy = contentOf(inFolder(copies().first()));
        EXPECT_FALSE(copy.contains(secret.toUtf8())) << copy.toStdString();
        EXPECT_EQ(decodeAppData(copy).settings.email.password, QString());
        m_store.reset();
        QDir(m_root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root.path()));
    }
}

// The window's open editors, over the data file it loaded, when another one is taken: each closes
// without a question, and what was typed into it is in the copy the alert names.
class FolderArrivalEditorsTest : public LaunchedAppTest {
protected:
    // As the window application closes them.
    FolderArrival::CloseEditors closer() {
        return [this] {
            const int open = delegate->openEditorCount();
            delegate->closeAllEditors();
            return open;
        };
    }
    // Another computer's copy replaces the data file by a rename.
    void renameIn(const QByteArray& theirs) {
        writeFile(QStringLiteral("data.json.sync"), theirs);
        ASSERT_EQ(::rename(QFile::encodeName(filePath(QStringLiteral("data.json.sync"))).constData(),
                           QFile::encodeName(filePath(QStringLiteral("data.json"))).constData()),
                  0);
    }
};

TEST_F(FolderArrivalEditorsTest, AnOpenEditorClosesAndWhatWasTypedIsInTheCopy) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed into" : "untouched");
        QDir(dataDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        const AppData stored = dataWith({"7"});
        const QUuid id = stored.invoices.first().id;
        writeFile(QStringLiteral("data.json"), encodeAppData(stored));
        launch();
        Store::shared()->setArrivalTimes(0, 0);
        delegate->openEditor(id, false);
        QPointer<InvoiceEditorWindowController> editor = delegate->editorWindow(id);
        ASSERT_NE(editor, nullptr);
        if (typed) {
            QTest::keyClicks(editor->editor()->controls().note, QStringLiteral("before-arrival"));
        }
        const QByteArray theirs = encodeAppData(dataWith({"77"}));
        ASSERT_NO_FATAL_FAILURE(renameIn(theirs));

        FolderArrival arrival(
            *Store::shared(), [this] { return &window(); }, closer());
        settle(arrival);
        EXPECT_TRUE(dialogs.questions.isEmpty());
        EXPECT_TRUE(!editor || !editor->isVisible());
        EXPECT_EQ(delegate->editorWindow(id), nullptr);
        EXPECT_EQ(numbersOf(Store::shared()->data()), QStringList{"77"});
        EXPECT_EQ(readFile(QStringLiteral("data.json")), theirs);
        const QStringList copies =
            QDir(dataDir()).entryList({QStringLiteral("data-unsaved-*.json")}, QDir::Files);
        QPointer<QMessageBox> alert = arrival.alert();
        ASSERT_FALSE(alert.isNull());
        if (typed) {
            ASSERT_EQ(copies.size(), 1);
            const AppData kept = decodeAppData(readFile(copies.first()));
            EXPECT_EQ(numbersOf(kept), QStringList{"7"});
            EXPECT_EQ(kept.invoices.value(0).note, QStringLiteral("before-arrival"));
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("«") + filePath(copies.first()) +
                                                          QStringLiteral("»")))
                << alert->informativeText().toStdString();
        } else {
            EXPECT_EQ(copies, QStringList());
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("изменений в них не было")))
                << alert->informativeText().toStdString();
        }
        alert->close();
        delegate.reset();
    }
}

// A sheet or a question open (over an editor, say) holds the arrival back until it is closed: the
// editor must not go under it, and its answer may change the data.
TEST_F(FolderArrivalEditorsTest, AnArrivalWaitsForTheSheetOpenOverAnEditor) {
    const AppData stored = dataWith({"7"});
    const QUuid id = stored.invoices.first().id;
    writeFile(QStringLiteral("data.json"), encodeAppData(stored));
    launch();
    Store::shared()->setArrivalTimes(0, 0);
    delegate->openEditor(id, false);
    QPointer<InvoiceEditorWindowController> editor = delegate->editorWindow(id);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->editor()->controls().note, QStringLiteral("typed"));
    auto* sheet = new QDialog(editor);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == sheet; }, 30000));
    const QByteArray theirs = encodeAppData(dataWith({"77"}));
    ASSERT_NO_FATAL_FAILURE(renameIn(theirs));

    FolderArrival arrival(
        *Store::shared(), [this] { return &window(); }, closer());
    settle(arrival);
    EXPECT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(numbersOf(Store::shared()->data()), QStringList{"7"});
    EXPECT_FALSE(Store::shared()->writeNow());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), theirs);
    // A command handed over meanwhile waits for the file, not answered from the data before it.
    EXPECT_EQ(arrival.standing(), FolderArrival::Standing::HeldBack);
    std::optional<QStringList> answeredFrom;
    arrival.whenCurrent([&] { answeredFrom = numbersOf(Store::shared()->data()); });
    EXPECT_EQ(answeredFrom, std::nullopt);

    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    settle(arrival);
    EXPECT_EQ(answeredFrom, QStringList{"77"});
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_EQ(numbersOf(Store::shared()->data()), QStringList{"77"});
    const QStringList copies =
        QDir(dataDir()).entryList({QStringLiteral("data-unsaved-*.json")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(decodeAppData(readFile(copies.first())).invoices.value(0).note, QStringLiteral("typed"));
    if (QMessageBox* alert = arrival.alert()) {
        alert->close();
    }
}

// A data file that comes into the same folder is told by how it came: in place of the one the window
// read, or into a folder that had none.
TEST_F(FolderArrivalTest, TheAlertTellsHowTheDataFileCame) {
    const struct {
        const char* what;
        bool hadDataFile;
        const char* told;
    } cases[] = {
        {"in place of the one read", true, "сменился после того, как окно его прочитало или сохранило"},
        {"into a folder without one", false, "появился в папке данных после запуска"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (!c.hadDataFile) {
            m_store.reset();
            ASSERT_TRUE(QFile::remove(inFolder(QStringLiteral("data.json"))));
            m_store.reset(std::make_unique<Store>(folder(), Store::Password::Unread));
            m_store->setArrivalTimes(0, 0);
        }
        addInvoice(QStringLiteral("2"));
        write(QStringLiteral("data.json.sync"), encodeAppData(dataWith({"7"})));
        ASSERT_EQ(std::rename(QFile::encodeName(inFolder(QStringLiteral("data.json.sync"))).constData(),
                              QFile::encodeName(inFolder(QStringLiteral("data.json"))).constData()),
                  0);
        FolderArrival arrival(*m_store, [this] { return &m_window; });
        settle(arrival);

        EXPECT_EQ(numbersOf(m_store->data()), QStringList{"7"});
        ASSERT_EQ(copies().size(), 1);
        QPointer<QMessageBox> alert = arrival.alert();
        ASSERT_FALSE(alert.isNull());
        EXPECT_TRUE(alert->text().contains(QString::fromUtf8(c.told))) << alert->text().toStdString();
        m_store.reset();
        QDir(m_root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root.path()));
    }
}

} // namespace
