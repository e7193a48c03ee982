// The editor's date control and its counterparty and catalogue pickers, driven by keys and clicks.

#include "AccessibleEvents.h"
#include "InvoiceEditorFixture.h"

#include "app/invoices/InvoiceLinesModel.h"
#include "kit/CalendarDayButton.h"
#include "kit/CalendarView.h"
#include "kit/PopoverDatePicker.h"
#include "kit/SearchDropdown.h"
#include "model/Notifications.h"
#include "references/ui/CounterpartyEditorController.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

using Controls = InvoiceEditorViewController::Controls;

// Reads the dropdown's own rows in listed order, so comparing the result with a whole list checks
// the order and the count as well as the titles.
QStringList titlesOf(const SearchDropdown* dropdown) {
    QStringList titles;
    for (const DropdownRow& row : dropdown->rows()) {
        titles.append(row.title);
    }
    return titles;
}

// The assertion returns from this helper alone, so a test goes on after a missing list and fails
// at its next expectation.
void clickRow(SearchDropdown* dropdown, int row) {
    QTableView* list = dropdown->popup()->findChild<QTableView*>();
    ASSERT_NE(list, nullptr);
    // An item view takes its mouse events on the viewport, and visualRect is in viewport
    // coordinates too. The click must therefore go there and not to the table itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
    // Lets anything the click has queued run before the caller looks at the field or the store.
    QCoreApplication::processEvents();
}

// Each test starts with an active editor window on invoice 7, which has one line. The catalogue
// holds two items and the store four counterparties, one of them marked as not a client.
class InvoicePickersTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        // The counterparties and the item go into the store before the invoice is added and its
        // editor opened, so the pickers have them from the start.
        Store::shared()->change([&](AppData& data) {
            Counterparty bank;
            bank.name = QStringLiteral("АО Ромбанк");
            bank.inn = QStringLiteral("7700000001");
            // This flag puts the bank last in the list and adds "· не клиент" to its title there.
            // The name put into the field by a pick stays bare.
            bank.notClient = true;
            bankId = bank.id;
            // A customer after the bank in the store is still listed before it.
            Counterparty late;
            late.name = QStringLiteral("ООО Ромб");
            lateId = late.id;
            // Stored order is Ромашка, bank, Сидоров, Ромб, while the list is expected as Ромашка,
            // Сидоров, Ромб, bank. Clients keep their stored order and the others follow them.
            data.counterparties = {data.counterparties[0], bank, data.counterparties[1], late};
            Item box;
            box.name = QStringLiteral("Коробка картонная большая для переезда");
            box.unit = QStringLiteral("шт");
            box.price = 1250.125; // shown with its three decimals, as the lines show it
            data.items.append(box);
        });
        id = addInvoice(QStringLiteral("7"));
        window = open(id);
        // QApplication::focusWidget and the key events depend on an active window, so the setup
        // stops here if the window does not become active.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        editor = window->editor();
        cpDrop = editor->counterpartyDropdown();
        itemDrop = editor->itemDropdown();
    }

    const Controls& c() const { return editor->controls(); }
    // The focus is set first because the keys that follow, and the focus checks after a pick, are
    // about this field.
    void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        retype(field, text);
    }

    QUuid id;
    QUuid bankId;
    QUuid lateId;
    InvoiceEditorWindowController* window = nullptr;
    InvoiceEditorViewController* editor = nullptr;
    // Both dropdowns belong to the editor opened in SetUp. A test that closes that editor and
    // opens another must take its controls from the new one.
    SearchDropdown* cpDrop = nullptr;
    SearchDropdown* itemDrop = nullptr;
};

// Writes are counted by the store's dataChanged signal: none for filling the control, one for a
// change made elsewhere, and one for each picked day.
TEST_F(InvoicePickersTest, ThePickedDayIsStoredOncePerPickAndNeverByAFill) {
    const QDateTime opened(QDate(2026, 3, 5), QTime(14, 30));
    Invoice invoice = *stored(id);
    // The store holds the moment in UTC, and the control must show its local day. In a zone ten
    // hours behind UTC, 14:30 on the 5th is 00:30 on the 6th in UTC, yet 05.03.2026 is expected.
    invoice.date = opened.toUTC();
    Store::shared()->updateInvoice(invoice);
    // The date was changed behind the fixture's editor, so that one is closed and a fresh editor
    // is filled from the stored value.
    delegate->closeAllEditors();
    QSignalSpy writes(&Notifications::instance(), &Notifications::dataChanged);

    InvoiceEditorViewController* reopened = open(id)->editor();
    PopoverDatePicker* date = reopened->controls().date;
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2026"));
    EXPECT_EQ(writes.count(), 0) << "filling the control writes nothing";

    // A change made elsewhere is stored without the editor writing the date back.
    invoice.status = InvoiceStatus::Sent;
    Store::shared()->updateInvoice(invoice);
    // The one signal comes from updateInvoice itself. A second would mean that the open editor had
    // answered by writing its own date back.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(stored(id)->date, opened);

    struct Case {
        QDate day;
    };
    // The order matters. The first pick leaves the control in March, and 1 April 2026 is a
    // Wednesday in the same week as 31 March, so it has to be found among the day buttons of that
    // month's page.
    const Case cases[] = {{QDate(2026, 3, 17)}, {QDate(2026, 4, 1)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.day.toString(Qt::ISODate).toStdString());
        // Starts the count anew, so the single write expected below belongs to this pick.
        writes.clear();
        date->showCalendar();
        ASSERT_TRUE(date->isCalendarShown());
        CalendarDayButton* day = nullptr;
        for (CalendarDayButton* button : date->calendar()->dayButtons()) {
            // Keeps the match while the loop runs on. With no button for the day the pointer stays
            // null and the assertion stops the test before the click.
            day = button->date() == k.day ? button : day;
        }
        ASSERT_NE(day, nullptr);
        QTest::mouseClick(day, Qt::LeftButton);

        EXPECT_FALSE(date->isCalendarShown());
        EXPECT_EQ(writes.count(), 1);
        // A pick stores local midnight of the day; the 14:30 the invoice had before is not carried
        // over.
        EXPECT_EQ(stored(id)->date, QDateTime(k.day, QTime(0, 0)));
        // The status was changed in the store while this editor was open. A pick that wrote back
        // the invoice as the editor first read it would undo it.
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
        EXPECT_TRUE(reopened->previewPending());
    }
}

TEST_F(InvoicePickersTest, TypingListsTheMatchingCounterpartiesAndWritesNothing) {
    struct Case {
        QString typed;
        QStringList titles;
    };
    // "РОМ" finds names in any letter case. "7701" is in none of the names, and the bank's
    // 7700000001 does not contain it, so one row is left. Blanks alone count as no filter and list
    // everybody.
    const Case cases[] = {
        {QStringLiteral("РОМ"),
         {QStringLiteral("ООО Ромашка"), QStringLiteral("ООО Ромб"),
          QStringLiteral("АО Ромбанк · не клиент")}},
        {QStringLiteral("7701"), {QStringLiteral("ООО Ромашка")}},
        {QStringLiteral("  "),
         {QStringLiteral("ООО Ромашка"), QStringLiteral("ИП Сидоров"), QStringLiteral("ООО Ромб"),
          QStringLiteral("АО Ромбанк · не клиент")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        typeInto(c().counterparty, k.typed);
        EXPECT_TRUE(cpDrop->isShown());
        EXPECT_EQ(titlesOf(cpDrop), k.titles);
        EXPECT_EQ(cpDrop->popup()->width(), c().counterparty->width());
        // Typing changes what is listed and leaves the stored counterparty alone until something
        // is picked or confirmed by Return.
        EXPECT_EQ(stored(id)->counterpartyId, std::optional<QUuid>(customerId));
    }
    // With no match the list is hidden instead of staying open with no rows.
    typeInto(c().counterparty, QStringLiteral("никого"));
    EXPECT_FALSE(cpDrop->isShown());
}

TEST_F(InvoicePickersTest, ArrowsAndReturnOrAClickPickAndStoreTheCounterparty) {
    typeInto(c().counterparty, QStringLiteral("ром"));
    // No row is selected after typing, so the first Down takes row 0, "ООО Ромашка", and the
    // second takes row 1, "ООО Ромб".
    QTest::keyClick(c().counterparty, Qt::Key_Down);
    QTest::keyClick(c().counterparty, Qt::Key_Down);
    QTest::keyClick(c().counterparty, Qt::Key_Return);
    EXPECT_FALSE(cpDrop->isShown());
    EXPECT_EQ(c().counterparty->text(), QStringLiteral("ООО Ромб"));
    EXPECT_EQ(stored(id)->counterpartyId, std::optional<QUuid>(lateId));

    // "банк" occurs in one name, so row 0 is the bank. The field must then read "АО Ромбанк",
    // without the mark its row carries.
    typeInto(c().counterparty, QStringLiteral("банк"));
    clickRow(cpDrop, 0);
    EXPECT_FALSE(cpDrop->isShown());
    EXPECT_EQ(c().counterparty->text(), QStringLiteral("АО Ромбанк"));
    EXPECT_EQ(stored(id)->counterpartyId, std::optional<QUuid>(bankId));
    EXPECT_EQ(QApplication::focusWidget(), c().counterparty);
}

// The focus stays in the field, so a reader is told what a pick did: the counterparty chosen, the
// line added, each time, also when the same is picked again.
TEST_F(InvoicePickersTest, WhatAPickDidIsToldToReaders) {
    AccessibleEvents events;
    // An announcement counts when it is a name change of an object with the status bar role and
    // its text is exactly this one.
    const auto told = [&events](const QString& news) {
        return events.told(QAccessible::NameChanged, news, QAccessible::StatusBar);
    };
    // The second pass picks the counterparty the invoice already has. Nothing changes in the
    // invoice then, and the news is still expected.
    for (int pick = 0; pick < 2; ++pick) {
        SCOPED_TRACE(pick);
        // Drops what was heard before, or the same words from an earlier pick would satisfy the
        // check.
        events.forget();
        typeInto(c().counterparty, QStringLiteral("ром"));
        QTest::keyClick(c().counterparty, Qt::Key_Down);
        QTest::keyClick(c().counterparty, Qt::Key_Down);
        QTest::keyClick(c().counterparty, Qt::Key_Return);
        ASSERT_FALSE(cpDrop->isShown());
        EXPECT_TRUE(
            told(QStringLiteral("выбран контрагент «") + c().counterparty->text() + QStringLiteral("»")))
            << c().counterparty->text().toStdString();

        events.forget();
        typeInto(c().items, QStringLiteral("ПАКЕТ"));
        QTest::keyClick(c().items, Qt::Key_Down);
        QTest::keyClick(c().items, Qt::Key_Return);
        // The invoice starts with one line and each pass adds two: the sizes are 2 and 3 in the
        // first pass, 4 and 5 in the second.
        ASSERT_EQ(stored(id)->lines.size(), 2 + 2 * pick);
        EXPECT_TRUE(told(QStringLiteral("добавлена строка «Пакет 105х190»")));
        // The same line again, right after: told again.
        events.forget();
        typeInto(c().items, QStringLiteral("ПАКЕТ"));
        QTest::keyClick(c().items, Qt::Key_Down);
        QTest::keyClick(c().items, Qt::Key_Return);
        ASSERT_EQ(stored(id)->lines.size(), 3 + 2 * pick);
        EXPECT_TRUE(told(QStringLiteral("добавлена строка «Пакет 105х190»")));
    }
    EXPECT_EQ(QApplication::focusWidget(), c().items);
}

TEST_F(InvoicePickersTest, EscapeClosesTheListWithoutStoringOrCountingTowardsClosing) {
    typeInto(c().counterparty, QStringLiteral("сидор"));
    // A row is selected before Escape, so the test shows that Escape drops even a selected row.
    // The typed "сидор" stays in the field.
    QTest::keyClick(c().counterparty, Qt::Key_Down);
    QTest::keyClick(c().counterparty, Qt::Key_Escape);
    EXPECT_FALSE(cpDrop->isShown());
    EXPECT_EQ(stored(id)->counterpartyId, std::optional<QUuid>(customerId));
    EXPECT_EQ(c().counterparty->text(), QStringLiteral("сидор"));

    // The list took that Escape: one more within the second is the window's first.
    QTest::keyClick(c().counterparty, Qt::Key_Escape);
    EXPECT_EQ(delegate->editorWindow(id), window);
}

TEST_F(InvoicePickersTest, ReturnWithNoRowSelectedStoresTheTypedName) {
    struct Case {
        QString typed;
        std::optional<QUuid> expected;
    };
    // The cases share one invoice, and the second relies on the first. Outer blanks are ignored,
    // so " ИП Сидоров " stores Сидоров; "ООО Ром" is nobody's whole name and leaves him in place.
    const Case cases[] = {
        {QStringLiteral(" ИП Сидоров "), otherCustomerId},
        {QStringLiteral("ООО Ром"), otherCustomerId}, // a part of names only lists them
        {QStringLiteral("АО Ромбанк"), bankId},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        typeInto(c().counterparty, k.typed);
        ASSERT_TRUE(cpDrop->isShown());
        // Typing must not select a row by itself, or Return would take that row instead of
        // comparing the typed name.
        ASSERT_EQ(cpDrop->selectedRow(), -1);
        QTest::keyClick(c().counterparty, Qt::Key_Return);
        EXPECT_EQ(stored(id)->counterpartyId, k.expected);
        EXPECT_FALSE(cpDrop->isShown());
    }
}

TEST_F(InvoicePickersTest, TheChevronOpensTheWholeListForAChosenNameAndClosesIt) {
    struct Case {
        QString text;
        int rows;
    };
    // As a filter, "ООО Ромашка" would leave one row, but a chosen name lists all four. "Ромб" is
    // not a whole name, so it does filter, to "ООО Ромб" and "АО Ромбанк".
    const Case cases[] = {
        {QStringLiteral("ООО Ромашка"), 4}, // the chosen counterparty: everybody
        {QString(), 4},
        {QStringLiteral("Ромб"), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        // setText does not count as typing in Qt and emits no textEdited, so the click on the
        // chevron is what opens the list.
        c().counterparty->setText(k.text);
        c().counterpartyList->click();
        EXPECT_TRUE(cpDrop->isShown());
        EXPECT_EQ(cpDrop->rows().size(), k.rows);
        EXPECT_EQ(QApplication::focusWidget(), c().counterparty);
        // The same button closes an open list; it must not close and reopen it.
        c().counterpartyList->click();
        EXPECT_FALSE(cpDrop->isShown());
    }
}

// The chevrons are reached by Tab from their fields; Space opens the list, whose keys then work from
// the field, and a picked row is stored as by the pointer.
TEST_F(InvoicePickersTest, TheChevronsAreReachedByTabAndOpenTheirListsByKeys) {
    for (const auto& [field, chevron, drop] : {std::tuple{c().counterparty, c().counterpartyList, cpDrop},
                                               std::tuple{c().items, c().itemList, itemDrop}}) {
        SCOPED_TRACE(chevron->accessibleName().toStdString());
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        // Bounded at three presses, so a broken tab order ends in the assertion below and not in
        // an endless loop.
        for (int presses = 0; presses < 3 && QApplication::focusWidget() != chevron; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), chevron) << "Tab from the field reaches its chevron";
        QTest::keyClick(chevron, Qt::Key_Space);
        EXPECT_TRUE(drop->isShown());
        // Space on the chevron hands the focus back to the field, which is what lets the arrows
        // and Return work the list.
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    // The loop ended on the item field with its list open, so these keys go on from there and add
    // the first item.
    QTest::keyClick(c().items, Qt::Key_Down);
    QTest::keyClick(c().items, Qt::Key_Return);
    ASSERT_EQ(stored(id)->lines.size(), 2);
    EXPECT_EQ(stored(id)->lines[1].name, QStringLiteral("Пакет 105х190"));
}

TEST_F(InvoicePickersTest, APickedItemIsAddedAsALine) {
    typeInto(c().items, QStringLiteral("ПАКЕТ"));
    ASSERT_TRUE(itemDrop->isShown());
    EXPECT_EQ(titlesOf(itemDrop), QStringList{QStringLiteral("Пакет 105х190 · уп · 12,50")});
    QTest::keyClick(c().items, Qt::Key_Return); // no row selected: nothing
    EXPECT_EQ(stored(id)->lines.size(), 1);
    typeInto(c().items, QStringLiteral("ПАКЕТ"));
    QTest::keyClick(c().items, Qt::Key_Down);
    QTest::keyClick(c().items, Qt::Key_Return);

    ASSERT_EQ(stored(id)->lines.size(), 2);
    const InvoiceLine added = stored(id)->lines[1];
    EXPECT_EQ(added.name, QStringLiteral("Пакет 105х190"));
    EXPECT_EQ(added.unit, QStringLiteral("уп"));
    // The catalogue gives the name, the unit and the price; the quantity of a new line starts at
    // 1.
    EXPECT_EQ(added.qty, 1);
    EXPECT_EQ(added.price, 12.5);
    EXPECT_EQ(editor->linesModel()->rowCount(), 2);
    // The field is emptied after a pick, ready for the next item, unlike the counterparty field,
    // which keeps the chosen name.
    EXPECT_TRUE(c().items->text().isEmpty());
    EXPECT_FALSE(itemDrop->isShown());

    // The chevron on an empty field lists the catalogue in stored order; a click adds.
    c().itemList->click();
    ASSERT_TRUE(itemDrop->isShown());
    // Prices show at least two decimals and more where they have them: 12.5 reads "12,50" and
    // 1250.125 reads "1 250,125".
    const QString longest = QStringLiteral("Коробка картонная большая для переезда · шт · 1 250,125");
    EXPECT_EQ(titlesOf(itemDrop), (QStringList{QStringLiteral("Пакет 105х190 · уп · 12,50"), longest}));
    const QFontMetricsF metrics(itemDrop->popup()->findChild<QTableView*>()->font());
    // The popup may be wider than its field when a title needs it. The width must cover the
    // longest title, rounded up to whole pixels, plus 26, and must not be less than the field's.
    EXPECT_GE(
        itemDrop->popup()->width(),
        std::max(c().items->width(), 26 + static_cast<int>(std::ceil(metrics.horizontalAdvance(longest)))));
    clickRow(itemDrop, 1);
    ASSERT_EQ(stored(id)->lines.size(), 3);
    EXPECT_EQ(stored(id)->lines[2].price, 1250.125);
}

TEST_F(InvoicePickersTest, NewOpensTheCounterpartyEditorAndThePickerOffersWhatItSaved) {
    const std::optional<QUuid> before = stored(id)->counterpartyId;
    QTest::mouseClick(c().newCounterparty, Qt::LeftButton);
    auto* sheet = window->findChild<CounterpartyEditorController*>();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* name = nullptr;
    for (QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
        // The sheet has several line edits, so the name field is found by its placeholder. If that
        // text changes, the assertion below stops the test.
        name = field->placeholderText() == QStringLiteral("ООО, ИП, ФИО") ? field : name;
    }
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("ООО Новая Заря"));
    sheet->save();

    const AppData& data = Store::shared()->data();
    EXPECT_TRUE(
        std::any_of(data.counterparties.cbegin(), data.counterparties.cend(),
                    [](const Counterparty& cp) { return cp.name == QStringLiteral("ООО Новая Заря"); }));
    EXPECT_EQ(stored(id)->counterpartyId, before) << "the new counterparty is not put on the invoice";
    // The invoice editor has been open all along, so the picker must list from the current store
    // and not from what it held on opening.
    typeInto(c().counterparty, QStringLiteral("Заря"));
    EXPECT_EQ(titlesOf(cpDrop), QStringList{QStringLiteral("ООО Новая Заря")});
}

} // namespace
