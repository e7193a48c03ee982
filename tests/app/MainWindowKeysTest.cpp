/*
 * Drives the launched application by keyboard alone and checks where focus goes and what opens.
 * SetUp() writes a data file with a record of each kind, launches the application on it and waits
 * until its window is active, since focus checks depend on that. Each test then goes through
 * sections with tablesOf(), which selects the section and returns its visible, focusable tables,
 * and sends keys to a table or to the focused widget. Menus and windows appear asynchronously, so
 * the tests wait for them, and close them before the next step.
 */
#include "LaunchedAppTest.h"

#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/SidebarSection.h"
#include "app/SidebarViewController.h"
#include "model/RecordCoding.h"
#include "model/Samples.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <algorithm>

namespace {

// One record of each kind, so every section's table has a row.
AppData everyKindOfRecord() {
    AppData data;
    // The invoice below takes this counterparty's id, which ties the two records together; the
    // settlements test later looks for this name in the first column.
    const Counterparty counterparty = Samples::counterparty();
    data.counterparties = {counterparty};
    Item item;
    item.name = QStringLiteral("Пакет");
    data.items = {item};
    Invoice invoice = Samples::invoice(counterparty.id);
    invoice.number = QStringLiteral("17");
    invoice.status = InvoiceStatus::Sent;
    Torg12Data waybill;
    waybill.date = invoice.date;
    // The waybill is part of the invoice, so it has to be set before the invoice is copied into
    // the list below; a later change to the local variable would not reach the data.
    invoice.torg12 = waybill;
    data.invoices = {invoice};
    Expense expense;
    expense.payeeName = QStringLiteral("ООО Аренда");
    expense.amount = 100;
    data.expenses = QList<Expense>{expense};
    BankDay day;
    // The day adds up: 10 at the start plus 5 of income gives 15 at the end.
    day.start = 10;
    day.income = 5;
    day.end = 15;
    data.bankDays = QList<BankDay>{day};
    return data;
}

class MainWindowKeysTest : public LaunchedAppTest {
protected:
    void SetUp() override {
        LaunchedAppTest::SetUp();
        // The file must be in place before launch(), so that the application starts with these
        // records.
        writeFile(QStringLiteral("data.json"), encodeAppData(everyKindOfRecord()));
        launch();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // The tables the section shows, the sidebar's list left out.
    QList<QAbstractItemView*> tablesOf(SidebarSection section) {
        // Selecting comes first for two reasons: a screen does not exist until its section is
        // first selected, and isVisible() below is true only for the section on show. The call
        // therefore changes the window, and tables returned for an earlier section are hidden by
        // the next call.
        window().split()->select(section);
        QList<QAbstractItemView*> shown;
        for (QAbstractItemView* view :
             window().split()->screen(section)->findChildren<QAbstractItemView*>()) {
            if (view->isVisible() && view->focusPolicy() != Qt::NoFocus) {
                shown.append(view);
            }
        }
        return shown;
    }
};

bool inside(const QWidget* widget, const QWidget* container) {
    // Equality is tested separately because isAncestorOf() does not count a widget as its own
    // ancestor. Children such as a viewport or a cell editor count as inside; a null widget counts
    // as outside.
    return widget && (widget == container || container->isAncestorOf(widget));
}

TEST_F(MainWindowKeysTest, TabAndShiftTabLeaveEverySectionsTable) {
    int tables = 0;
    for (SidebarSection section : allSidebarSections()) {
        for (QAbstractItemView* table : tablesOf(section)) {
            SCOPED_TRACE(table->accessibleName().toStdString());
            ++tables;
            ASSERT_GT(table->model()->rowCount(), 0);
            // Qt delivers Shift+Tab as its own key, Key_Backtab, together with the Shift modifier,
            // so both are given here.
            for (const auto& [key, modifiers] :
                 {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
                  std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
                table->setFocus(Qt::OtherFocusReason);
                // Item views can use Tab to step between cells instead of passing focus on.
                // Starting from a current cell gives such a view somewhere to step to, so the
                // check would catch it.
                table->setCurrentIndex(table->model()->index(0, 0));
                ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
                QTest::keyClick(table, key, modifiers);
                EXPECT_FALSE(inside(QApplication::focusWidget(), table))
                    << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab") << " stayed in the table";
            }
        }
    }
    // Guards against an empty pass: if tablesOf() found nothing, the loops would run no checks at
    // all and the test would still succeed.
    EXPECT_GE(tables, 7) << "every list's table was tried";
}

// The windows other than the main window that are shown now (menus left out).
QList<QWidget*> otherWindows(const QWidget* main) {
    QList<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also lists hidden windows, and a popup menu is a top-level widget too,
        // hence both conditions.
        if (widget != main && widget->isVisible() && !qobject_cast<QMenu*>(widget)) {
            shown.append(widget);
        }
    }
    return shown;
}

// Tabbing into a list selects its first row; Shift+F10 then opens a context menu with commands for
// it, and Return opens the row as a double click does.
TEST_F(MainWindowKeysTest, ListsAreWorkedByTabShiftF10AndReturn) {
    for (SidebarSection section :
         {SidebarSection::Invoices, SidebarSection::Waybills, SidebarSection::Counterparties}) {
        const QList<QAbstractItemView*> tables = tablesOf(section);
        ASSERT_EQ(tables.size(), 1);
        QAbstractItemView* table = tables.first();
        SCOPED_TRACE(table->accessibleName().toStdString());
        // Wipes the selection and the current cell, so the one selected row expected below can
        // only come from focus arriving by Tab.
        table->clearSelection();
        table->setCurrentIndex(QModelIndex());
        // The previous round opened and closed another window, so the main window has to be active
        // again before focus is tested.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

        table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(table->currentIndex().row(), 0);

        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        // Searches again on every poll, because the menu may appear only after some events have
        // run. The lambda leaves the menu it found in the outer variable, which is not null once
        // the assertion has passed.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QList<QMenu*> menus = window().split()->screen(section)->findChildren<QMenu*>();
            const auto shown =
                std::find_if(menus.begin(), menus.end(), [](QMenu* m) { return m->isVisible(); });
            menu = shown == menus.end() ? nullptr : *shown;
            return menu != nullptr;
        }));
        const QList<QAction*> entries = menu->actions();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](QAction* a) {
            return a->isVisible() && a->isEnabled() && !a->isSeparator();
        })) << "the menu has a command for the selected row";
        menu->hide();

        // With no other window open at this point, whatever the wait below finds was opened by
        // Return.
        EXPECT_TRUE(otherWindows(&window()).isEmpty());
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !otherWindows(&window()).isEmpty(); }))
            << "Return opened nothing";
        for (QWidget* opened : otherWindows(&window())) {
            opened->close();
        }
        // Waits until the windows are gone, or the next section's check for no other windows would
        // meet leftovers from this one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return otherWindows(&window()).isEmpty(); }));
    }
}

QWidget* focus() {
    // Read afresh for every key: keyClick() sends to the widget it is given, so passing the
    // current focus each time imitates a real keyboard.
    return QApplication::focusWidget();
}

// Tab from the sidebar's sections goes straight to the section's list, Shift+Tab back; going round with
// Tab meets every stop once, and Shift+Tab meets them in the reverse order. F6 goes round the sidebar,
// the section's toolbar and the list, Shift+F6 the other way.
TEST_F(MainWindowKeysTest, TheSidebarTheToolbarAndTheListAreAKeyApart) {
    QListWidget* sections = window().split()->sidebar()->table();
    for (SidebarSection section :
         {SidebarSection::Invoices, SidebarSection::Counterparties, SidebarSection::Items,
          SidebarSection::Balances, SidebarSection::Expenses}) {
        const QList<QAbstractItemView*> tables = tablesOf(section);
        ASSERT_EQ(tables.size(), 1);
        QAbstractItemView* list = tables.first();
        SCOPED_TRACE(list->accessibleName().toStdString());
        QWidget* screen = window().split()->screen(section);
        sections->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sections->hasFocus(); }));

        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), list) << "one Tab from the sidebar";
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), sections);

        QList<QWidget*> forward{sections};
        // The limit of 80 ends the walk if Tab never gets back to the sidebar; the assertion after
        // the loop then fails.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (focus() == sections) {
                break;
            }
            ASSERT_FALSE(forward.contains(focus())) << "Tab came back to a stop before the sidebar";
            forward.append(focus());
        }
        ASSERT_EQ(focus(), sections) << "Tab went round";
        QList<QWidget*> backward{sections};
        // Presses one key fewer than there are stops, as the sidebar is already in the list. With
        // forward as [sidebar, list, A, B], the presses meet B, A, list, and prepending gives
        // [list, A, B, sidebar].
        for (qsizetype i = 1; i < forward.size(); ++i) {
            QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(focus());
        }
        // Moves the sidebar from the end to the front, giving [sidebar, list, A, B], which can be
        // compared with forward directly.
        backward.prepend(backward.takeLast());
        EXPECT_EQ(backward, forward) << "Shift+Tab goes the same way back";

        // The walk back stopped at the list, one step short of the sidebar, so focus is put back
        // before F6 is tried.
        sections->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(focus(), Qt::Key_F6);
        // Kept so that Shift+F6 can be checked to return to this very widget, not merely to
        // somewhere in the toolbar.
        QWidget* toolbar = focus();
        EXPECT_TRUE(screen->isAncestorOf(toolbar) && !inside(toolbar, list)) << "F6 to the toolbar";
        QTest::keyClick(focus(), Qt::Key_F6);
        EXPECT_EQ(focus(), list);
        QTest::keyClick(focus(), Qt::Key_F6);
        EXPECT_EQ(focus(), sections);
        QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_EQ(focus(), list);
        QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_EQ(focus(), toolbar);
        QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_EQ(focus(), sections);
    }
}

// The visible context menu of the section's screen, or null.
QMenu* shownMenu(QWidget* screen) {
    for (QMenu* menu : screen->findChildren<QMenu*>()) {
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

// «Взаиморасчёты» and «Расходы» open their row menu by Shift+F10 and by the Menu key; Return on a
// settlement shows its counterparty's invoices, as a double click does.
TEST_F(MainWindowKeysTest, SettlementsAndExpensesAreWorkedByTheirKeys) {
    for (SidebarSection section : {SidebarSection::Balances, SidebarSection::Expenses}) {
        const QList<QAbstractItemView*> tables = tablesOf(section);
        ASSERT_EQ(tables.size(), 1);
        QAbstractItemView* table = tables.first();
        SCOPED_TRACE(table->accessibleName().toStdString());
        QWidget* screen = window().split()->screen(section);
        table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1) << "tabbing in selects a row";

        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownMenu(screen) != nullptr; })) << "Shift+F10";
        // The menu has to be hidden before the next key, or the wait for the second menu would be
        // met by the first one still showing.
        shownMenu(screen)->hide();
        // The Menu key, as the window gives it: a context menu event at the current cell.
        const QPoint at = table->visualRect(table->currentIndex()).center();
        // The Keyboard reason marks the event as coming from a key and not from a right click.
        // sendEvent() handles it before returning, so a local event object is enough.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, table->mapToGlobal(at));
        QApplication::sendEvent(table, &menuKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownMenu(screen) != nullptr; })) << "the Menu key";
        shownMenu(screen)->hide();
    }

    // The loop ended on Expenses, so the settlements are selected again; a hidden table could not
    // take focus.
    QAbstractItemView* settlements = tablesOf(SidebarSection::Balances).first();
    settlements->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settlements->hasFocus(); }));
    // Read after focus has arrived, since tabbing in is what makes a row current. The name check
    // then makes sure that Return acts on the expected counterparty.
    const int row = settlements->currentIndex().row();
    ASSERT_EQ(settlements->model()->index(row, 0).data().toString(), Samples::counterparty().name);
    QTest::keyClick(settlements, Qt::Key_Return);
    EXPECT_TRUE(window().split()->screen(SidebarSection::Invoices)->isVisible()) << "Return showed «Счета»";
}

} // namespace
