/*
 * Drives a launched program through its menu bar and checks what the user would see or lose.
 * Lookup helpers find a menu or item by its visible title, so the tests read titles, shortcuts and
 * mnemonics from the live actions, then trigger items or send key clicks. The shortcut tests share
 * a fixture that launches and waits for an active main window, because Qt matches shortcuts
 * against the window in front. Effects are read back from window visibility, the recorded dialog
 * requests and messages, and the shared Store.
 */
#include "LaunchedAppTest.h"

#include "app/MainWindow.h"
#include "kit/UI.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "model/RecordCoding.h"
#include "model/Store.h"

namespace {

using MainMenuTest = LaunchedAppTest;

// A title as shown, without its mnemonic mark.
QString shown(const QAction* action) {
    // Every mark is removed, wherever it stands: "&Файл" gives "Файл". The copy is needed because
    // remove() edits the string in place.
    return QString(action->text()).remove(u'&');
}

// Gives the first menu whose visible title matches exactly, or null when none does. The mnemonic
// may move to another letter without breaking a lookup.
QMenu* menuTitled(const MainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (shown(action) == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// The menu title must exist on the bar, since the menu is used unchecked here; a missing item
// gives null instead.
QAction* itemTitled(const MainWindow& window, const QString& menu, const QString& title) {
    for (QAction* action : menuTitled(window, menu)->actions()) {
        if (shown(action) == title) {
            return action;
        }
    }
    return nullptr;
}

// Each menu as titles with their shortcuts ("—" for a separator).
QStringList describe(const QMenu* menu) {
    QStringList items;
    for (const QAction* action : menu->actions()) {
        // PortableText keeps the key names the same on each platform and in each language, so they
        // can be compared with literals. An action without a shortcut ends in a bare bar, as in
        // "Увеличить|".
        items.append(action->isSeparator() ? QStringLiteral("—")
                                           : shown(action) + QLatin1Char('|') +
                                                 action->shortcut().toString(QKeySequence::PortableText));
    }
    return items;
}

TEST_F(MainMenuTest, MenusCarryTheirItemsAndShortcuts) {
    launch();
    struct Case {
        QString menu;
        QStringList items;
    };
    // The order of the rows matters as well as their content: it is compared with the order of the
    // bar at the end. "Окно" ends at its separator because the window list is filled in on
    // aboutToShow, which has not been emitted here.
    const Case cases[] = {
        {QStringLiteral("Файл"),
         {QStringLiteral("Новый счёт|Ctrl+N"), QStringLiteral("Акт сверки…|Ctrl+Shift+N"),
          QStringLiteral("Импорт контрагентов…|Ctrl+Shift+I"),
          QStringLiteral("Импорт счетов (Кельвара)…|Ctrl+Shift+J"), QStringLiteral("—"),
          QStringLiteral("Настройки…|Ctrl+,"), QStringLiteral("—"), QStringLiteral("Закрыть окно|Ctrl+W"),
          QStringLiteral("—"), QStringLiteral("Завершить Зарник|Ctrl+Q")}},
        {QStringLiteral("Правка"),
         {QStringLiteral("Отменить|Ctrl+Z"), QStringLiteral("Повторить|Ctrl+Shift+Z"), QStringLiteral("—"),
          QStringLiteral("Вырезать|Ctrl+X"), QStringLiteral("Копировать|Ctrl+C"),
          QStringLiteral("Вставить|Ctrl+V"), QStringLiteral("Всё выделить|Ctrl+A")}},
        {QStringLiteral("Окно"),
         {QStringLiteral("Свернуть|Ctrl+M"), QStringLiteral("Увеличить|"), QStringLiteral("—")}},
        {QStringLiteral("Справка"), {QStringLiteral("О Зарнике|")}},
    };
    QStringList menus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.toStdString());
        menus.append(c.menu);
        const QMenu* menu = menuTitled(window(), c.menu);
        // Must stop the test here, as describe() dereferences the menu.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(describe(menu), c.items);
    }
    // Lookups by title would miss an extra menu or a changed order; reading the bar itself catches
    // both.
    QStringList titles;
    for (const QAction* action : window().menuBar()->actions()) {
        titles.append(shown(action));
    }
    EXPECT_EQ(titles, menus);
}

// The letter after "&" in a title, lower case; none without exactly one mark.
QChar mnemonic(const QAction* action) {
    const QString text = action->text();
    const qsizetype at = text.indexOf(u'&');
    // Rejects a title with no mark, with the mark as its last character, or with a second mark
    // anywhere after the first. For "&Файл" the mark is at 0 and the letter at 1, giving "ф".
    if (at < 0 || at + 1 >= text.size() || text.indexOf(u'&', at + 1) >= 0) {
        // A null QChar is not of the Cyrillic script, so a title without a usable mark fails the
        // caller's script check.
        return {};
    }
    return text.at(at + 1).toLower();
}

// Alt and a letter open each menu, and in an open menu a letter picks each item: one Cyrillic letter
// per title, none used twice in one menu.
TEST_F(MainMenuTest, MenusAndTheirItemsHaveRussianMnemonics) {
    launch();
    // The letters are gathered afresh on each call, so a letter may recur in different menus but
    // not within one, nor twice on the bar itself.
    const auto distinct = [](const QList<QAction*>& actions) {
        QString letters;
        for (const QAction* action : actions) {
            if (action->isSeparator() || action->text().isEmpty()) {
                continue;
            }
            const QChar letter = mnemonic(action);
            EXPECT_TRUE(letter.script() == QChar::Script_Cyrillic) << shown(action).toStdString();
            EXPECT_FALSE(letters.contains(letter)) << shown(action).toStdString();
            letters.append(letter);
        }
    };
    distinct(window().menuBar()->actions());
    for (const QAction* menu : window().menuBar()->actions()) {
        SCOPED_TRACE(shown(menu).toStdString());
        QList<QAction*> items = menu->menu()->actions();
        // The window list that follows the last separator is titled by the windows.
        if (shown(menu) == QStringLiteral("Окно")) {
            // Emitting the signal fills the list without opening a popup. The first two actions
            // are the fixed commands before the separator, so they are the ones kept for the
            // check.
            Q_EMIT menu->menu()->aboutToShow();
            items = items.mid(0, 2);
        }
        distinct(items);
    }
}

// Launches the program and brings its main window to the front before each test. A failed wait is
// fatal in SetUp, so GoogleTest skips the test body instead of sending keys to an inactive window.
class ShortcutTest : public LaunchedAppTest {
protected:
    void SetUp() override {
        LaunchedAppTest::SetUp();
        launch();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
};

TEST_F(ShortcutTest, ImportShortcutsAskForTheirFiles) {
    QTest::keyClick(&window(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_TRUE(dialogs.openRequests[0].nameFilters.join(' ').contains(QStringLiteral("*.csv")));

    QTest::keyClick(&window(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    // Requests accumulate over the test, so the second shortcut is seen at index 1.
    ASSERT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_EQ(dialogs.openRequests[1].nameFilters, QStringList{QStringLiteral("JSON (*.json)")});
}

TEST_F(ShortcutTest, CtrlWClosesTheActiveWindow) {
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window().isVisible());
    // The delegate keeps the closed main window.
    EXPECT_EQ(delegate->mainWindow(), &window());
}

TEST_F(ShortcutTest, TheMenusShortcutsServeAnotherWindowInFront) {
    // A bare widget has no menu or shortcuts of its own, so whatever closes it must come from the
    // main window's menu. Closing merely hides it, which leaves it valid for the check below.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QTest::keyClick(&other, Qt::Key_W, Qt::ControlModifier);

    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(window().isVisible());
}

// F10 opens the first menu of the bar, as on the other desktops.
TEST_F(ShortcutTest, F10OpensTheMenuBar) {
    QTest::keyClick(&window(), Qt::Key_F10);
    QMenu* file = menuTitled(window(), QStringLiteral("Файл"));
    // The wait runs the event loop until the popup shows or the time limit passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    EXPECT_EQ(window().menuBar()->activeAction(), file->menuAction());
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }));
}

// A sheet over the main window blocks its menu bar, not the menu's keys: another window takes them,
// and so does the sheet itself.
TEST_F(ShortcutTest, TheMenusShortcutsServeEveryWindowWhileASheetIsOpenOverTheMainWindow) {
    // Window modality blocks the parent window but leaves other top-level windows usable, which is
    // what the first half of the test relies on.
    auto* sheet = new QDialog(&window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Акт сверки"));
    QLineEdit* sheetField = new QLineEdit(sheet);
    sheet->open();
    ASSERT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

    QWidget other;
    other.setWindowTitle(QStringLiteral("Счёт 17"));
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Compared as a difference, so the check holds whatever invoices the store starts with.
    const qsizetype before = Store::shared()->data().invoices.size();
    QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Store::shared()->data().invoices.size(), before + 1) << "Ctrl+N made a new invoice";
    // Activated again so that Ctrl+W is aimed at this window, whatever Ctrl+N may have brought to
    // the front.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(other.isVisible()) << "Ctrl+W closed the window in front";

    // With WA_DeleteOnClose the dialog may be destroyed while the wait below runs. QPointer then
    // turns null, and the condition tests for that before asking about visibility.
    const QPointer<QDialog> open(sheet);
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // The key goes to a focused text field, as it would while the user is typing in the sheet.
    sheetField->setFocus();
    QTest::keyClick(sheetField, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); })) << "Ctrl+W closed the sheet";
    EXPECT_TRUE(window().isVisible());
}

// A sheet over another window (the payments sheet over an editor) closes with its own Ctrl+W while the
// main window is free, and the window under it stays.
TEST_F(ShortcutTest, CtrlWClosesASheetOverAnotherWindow) {
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("Счёт 17"));
    editor.show();
    // Its parent is the editor, so the main window is not blocked by it.
    auto* sheet = new QDialog(&editor);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* sheetField = new QLineEdit(sheet);
    UI::presentSheet(sheet, &editor);
    const QPointer<QDialog> open(sheet);
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    sheetField->setFocus();

    QTest::keyClick(sheetField, Qt::Key_W, Qt::ControlModifier);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); })) << "Ctrl+W closed the sheet";
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(window().isVisible());
}

// Ctrl+Q in a sheet closes the sheet first, by its own rule; a sheet that refuses keeps the program.
TEST_F(ShortcutTest, QuitClosesTheOpenSheetsFirstAndStopsAtOneThatStaysOpen) {
    // Counts how often it is asked to close and can refuse. An ignored close event leaves the
    // dialog visible; an accepted one hides it.
    struct Refusing : QDialog {
        using QDialog::QDialog;
        bool refuse = true;
        int asked = 0;
        void closeEvent(QCloseEvent* event) override {
            ++asked;
            refuse ? event->ignore() : event->accept();
        }
    };
    // Has no WA_DeleteOnClose, so its counter can still be read after it closes; the test deletes
    // it at the end.
    auto* sheet = new Refusing(&window());
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Without an event loop running quit() is not seen; the loop runs the key.
    QTimer::singleShot(0, sheet, [sheet] { QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier); });
    // Tells the two outcomes apart: quit() ends the loop with 0, so a 7 means the loop was still
    // running after 200 ms.
    QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(7); });
    const int first = QCoreApplication::exec();
    EXPECT_EQ(sheet->asked, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(first, 7) << "a sheet that stays open keeps the program";

    sheet->refuse = false;
    QTimer::singleShot(0, sheet, [sheet] { QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier); });
    // Here quit is expected to end the loop, so this is a longer limit that turns a hang into a
    // wrong exit code.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(sheet->asked, 2);
    EXPECT_FALSE(sheet->isVisible());
    delete sheet;
}

TEST_F(MainMenuTest, EditCommandsActOnTheFocusedField) {
    launch();
    QLineEdit field(QStringLiteral("пакет 105х190"));
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    // Starts with nothing selected, so the selection checked next must come from the menu command.
    field.deselect();

    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Всё выделить"))->trigger();
    EXPECT_EQ(field.selectedText(), QStringLiteral("пакет 105х190"));

    // The steps build on each other: cutting needs the selection made above, and undo brings back
    // the text just cut.
    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Вырезать"))->trigger();
    EXPECT_TRUE(field.text().isEmpty());
    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Отменить"))->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("пакет 105х190"));
}

TEST_F(MainMenuTest, WindowMenuListsTheOpenWindowsWithTheActiveOneTicked) {
    launch();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QMenu* menu = menuTitled(window(), QStringLiteral("Окно"));

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        // Two commands, the separator and the main window make four. A list that was appended to
        // without clearing would give five on the second pass.
        ASSERT_EQ(items.size(), 4); // listed once, however often the menu opens
        EXPECT_EQ(items[3]->text(), QStringLiteral("Зарник"));
        EXPECT_TRUE(items[3]->isChecked());
    }
}

// A save that fails is said, and the invoices are not reported as added while only the program holds
// them.
TEST_F(MainMenuTest, InvoiceImportWhoseSaveFailsSaysSo) {
    // Written before launch, so the program starts with no invoices and the count of 1 at the end
    // is the imported one.
    writeFile(QStringLiteral("data.json"), encodeAppData(AppData{}));
    launch();
    // One invoice with a single line whose figures agree: 2 at a price of 5 gives the sum of 10.
    writeFile(QStringLiteral("inv.json"),
              R"([{"num":"7","date":"2025-03-05","inn":"7701234567","kpp":"","name":"ООО Ромашка","sum":10,
                   "lines":[{"name":"Пакет","qty":2,"price":5,"nds":0,"mode":1}]}])");
    // "data.json" as a folder: the save's rename over it fails, also for root.
    ASSERT_TRUE(QFile::remove(filePath(QStringLiteral("data.json"))));
    // The file has to go first, since a folder cannot be made under a name a file holds. Both
    // steps come after launch, so startup still finds a readable data file.
    ASSERT_TRUE(QDir(dataDir()).mkpath(QStringLiteral("data.json/inside")));
    // Set before the item is triggered, as the import asks for its file at once.
    dialogs.fileAnswers = {filePath(QStringLiteral("inv.json"))};

    QAction* item = itemTitled(window(), QStringLiteral("Файл"), QStringLiteral("Импорт счетов (Кельвара)…"));
    ASSERT_NE(item, nullptr);
    item->trigger();

    QList<MessageRequest> reports;
    for (const MessageRequest& message : dialogs.messages) {
        // Messages titled with the save failure itself are set aside; what remains must be a
        // single import report, carrying that failure in its details.
        if (!message.text.startsWith(QStringLiteral("Не удалось сохранить данные"))) {
            reports.append(message);
        }
    }
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].text, QStringLiteral("Импорт завершился с ошибками"));
    EXPECT_EQ(reports[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(reports[0].informativeText.startsWith(QStringLiteral("Не удалось сохранить данные: ")))
        << reports[0].informativeText.toStdString();
    EXPECT_FALSE(reports[0].informativeText.contains(QStringLiteral("Добавлено"))) << "reported as added";
    // The folder still standing shows that no save replaced it.
    EXPECT_TRUE(QFileInfo(filePath(QStringLiteral("data.json"))).isDir());
    // The invoice stays in memory for a later save.
    EXPECT_EQ(Store::shared()->data().invoices.size(), 1);
}

} // namespace
