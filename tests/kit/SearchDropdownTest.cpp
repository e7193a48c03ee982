/*
 * Drives a drop-down list of suggestions attached to a line edit by sending key and mouse events,
 * then checks what the list, the field and the window make of them. The fixture's handler turns an
 * edit into matching rows, hands them to the dropdown and opens it on the field; picking a row
 * runs that row's callback, which records the title in picked. The field keeps the focus
 * throughout, so the tests look both at the keys the list takes and at those it lets through. Rows
 * are set before open, because opening with none leaves the list hidden.
 */
#include "kit/SearchDropdown.h"
#include "kit/UI.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// QTest::keyClicks takes only ASCII; Cyrillic letters go as key events carrying their text.
void type(QWidget* widget, const QString& text) {
    // One click goes out per letter, so the field reports an edit after each: "ро" refills the
    // list twice, for "р" and then for "ро".
    for (const QChar letter : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
}

// All three contain "ро" once lowered, while "роз" leaves just the last; the row counts and
// indexes expected below rest on these names and their order.
const QStringList kNames{QStringLiteral("Ромашка"), QStringLiteral("Рога и копыта"), QStringLiteral("Роза")};

// A window with the search field and a second field, owning the dropdown the way a form does:
// each edit of the text refills the rows with the names that contain it and opens the list.
class SearchDropdownTest : public ::testing::Test {
protected:
    // The layout makes both fields children of host. dropdown is declared after host, so it is
    // destroyed before the field it is attached to.
    SearchDropdownTest() {
        field = UI::field(QStringLiteral("поиск по названию или ИНН"), QString());
        other = new QLineEdit;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addStretch(1);
        host.setGeometry(100, 100, 300, 200);
        host.show();
        host.activateWindow();
        // An ASSERT macro returns from its function, which a constructor does not allow, so a
        // failure is recorded here and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        field->setFocus();
        // textEdited fires for user edits but not for setText, which lets a test put text in the
        // field without refilling the list. With dropdown as the context object the connection
        // ends when it is destroyed.
        QObject::connect(field, &QLineEdit::textEdited, &dropdown, [this](const QString& text) {
            QStringList shown;
            for (const QString& name : names) {
                // Both sides are lowered and the typed text is trimmed. Blank text is contained in
                // every name, so it would show them all.
                if (name.toLower().contains(text.trimmed().toLower())) {
                    shown.append(name);
                }
            }
            setRows(shown);
            // Runs for an empty result too; the dropdown is then expected to hide itself.
            dropdown.open(field);
        });
    }

    void setRows(const QStringList& titles) {
        QList<DropdownRow> rows;
        for (const QString& title : titles) {
            // The title is captured by copy, because the callback runs later, when the caller's
            // list may be gone.
            rows.append({title, [this, title] { picked.append(title); }});
        }
        dropdown.setRows(rows);
    }

    void openWith(const QStringList& titles) {
        setRows(titles);
        dropdown.open(field);
    }

    // Must work before the first open as well: some tests clear the selection or read the font
    // through it while nothing has been shown yet.
    QTableView* table() const { return dropdown.popup()->findChild<QTableView*>(); }
    QRect fieldOnScreen() const { return {field->mapToGlobal(QPoint(0, 0)), field->size()}; }
    void press(Qt::Key key) { QTest::keyClick(field, key); }

    QWidget host;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    QStringList names = kNames;
    SearchDropdown dropdown;
    QStringList picked;
};

TEST_F(SearchDropdownTest, TypingOpensTheListUnderTheFieldWhileTheFieldKeepsTheFocus) {
    type(field, QStringLiteral("ро"));
    ASSERT_TRUE(dropdown.isShown());
    EXPECT_EQ(field->text(), QStringLiteral("ро"));
    EXPECT_EQ(dropdown.rows().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(QApplication::activeWindow(), &host);
    // QRect's bottom is the last pixel row inside the rectangle, so one more is the first row
    // below the field. A field at y 100 with height 25 has bottom 124, and the list starts at 125
    // without a gap.
    EXPECT_EQ(dropdown.popup()->geometry().topLeft(), fieldOnScreen().bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(dropdown.popup()->width(), field->width());

    type(field, QStringLiteral("з"));
    EXPECT_EQ(dropdown.rows().size(), 1);
    EXPECT_TRUE(dropdown.isShown());
    type(field, QStringLiteral("щ"));
    EXPECT_FALSE(dropdown.isShown()); // no match: the list hides
    EXPECT_EQ(field->text(), QStringLiteral("розщ"));
}

// Each case starts with no row selected, where either arrow lands on row 0. In the last case the
// selection goes 0, 1, 0, 0, 0.
TEST_F(SearchDropdownTest, ArrowsWalkTheRowsAndStopAtBothEnds) {
    struct Case {
        const char* name;
        QList<Qt::Key> keys;
        int selected;
    };
    const Case cases[] = {
        {"down selects the first", {Qt::Key_Down}, 0},
        {"up selects the first", {Qt::Key_Up}, 0},
        {"down twice", {Qt::Key_Down, Qt::Key_Down}, 1},
        {"down stops on the last", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 2},
        {"up stops on the first", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(QStringLiteral("ро"));
        // Between the two letters, so that a jump to either end of the text would show.
        field->setCursorPosition(1);
        // A selection still in range survives a refill, so without this a case would start from
        // the row the previous one ended on.
        table()->clearSelection();
        openWith(kNames);
        for (Qt::Key key : c.keys) {
            press(key);
        }
        EXPECT_EQ(dropdown.selectedRow(), c.selected);
        EXPECT_TRUE(dropdown.isShown());
        EXPECT_EQ(field->cursorPosition(), 1); // the arrows did not reach the field
        EXPECT_EQ(field->text(), QStringLiteral("ро"));
    }
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(SearchDropdownTest, ReturnPicksTheSelectedRowAndDoesNotReachTheField) {
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    type(field, QStringLiteral("ро"));
    press(Qt::Key_Down);
    // The second Down moves from row 0 to row 1, which is the name expected below.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{QStringLiteral("Рога и копыта")});
    EXPECT_FALSE(dropdown.isShown());
    EXPECT_EQ(returns.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), field);

    type(field, QStringLiteral("з"));
    // The text is now "роз" and one row is left, so Down can land only on it.
    press(Qt::Key_Down);
    press(Qt::Key_Enter); // the keypad's Enter too
    EXPECT_EQ(picked.size(), 2);
}

// With nothing selected the list must let Return through, so that a form can act on the typed text
// itself.
TEST_F(SearchDropdownTest, ReturnWithoutASelectedRowReachesTheField) {
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    type(field, QStringLiteral("ро"));
    press(Qt::Key_Return);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(SearchDropdownTest, EscapeHidesTheListAndOnlyThenReachesTheWindow) {
    QAction cancel(&host);
    // Qt offers a key to shortcuts before delivering it as a key press, so the open list has to
    // claim Escape ahead of this action, not merely handle the press.
    cancel.setShortcut(Qt::Key_Escape);
    host.addAction(&cancel);
    QSignalSpy cancels(&cancel, &QAction::triggered);

    type(field, QStringLiteral("ро"));
    // Leaves row 0 selected when the list hides, which is what the final Return tries to pick.
    press(Qt::Key_Down);
    press(Qt::Key_Escape);
    EXPECT_FALSE(dropdown.isShown());
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("ро"));
    EXPECT_TRUE(picked.isEmpty());

    press(Qt::Key_Escape); // hidden: the window's own Escape works again
    EXPECT_EQ(cancels.count(), 1);
    press(Qt::Key_Return); // and Return no longer picks the row left selected
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(SearchDropdownTest, AClickPicksItsRowAndTheFieldKeepsTheFocus) {
    type(field, QStringLiteral("ро"));
    // visualRect answers in viewport coordinates, hence the click goes to the viewport and not to
    // the table.
    const QRect third = table()->visualRect(table()->model()->index(2, 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(picked, QStringList{QStringLiteral("Роза")});
    EXPECT_FALSE(dropdown.isShown());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(QApplication::activeWindow(), &host);
}

TEST_F(SearchDropdownTest, NoRowsHideTheListAndPickNothing) {
    openWith({});
    EXPECT_FALSE(dropdown.isShown());
    openWith(kNames);
    press(Qt::Key_Down);
    // Row 0 was selected a moment ago; emptying the rows must also take away what Return could
    // pick.
    openWith({});
    EXPECT_FALSE(dropdown.isShown());
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(SearchDropdownTest, LeavingTheFieldOrHidingItHidesTheList) {
    openWith(kNames);
    other->setFocus();
    EXPECT_FALSE(dropdown.isShown());

    // The focus goes back first, so that hiding the field is what closes the list this time, not
    // the earlier loss of focus.
    field->setFocus();
    openWith(kNames);
    field->hide();
    EXPECT_FALSE(dropdown.isShown());
}

TEST_F(SearchDropdownTest, TheHeightFollowsTheRowsUpTo260) {
    // The heights fit 19 pixels a row plus 6: 3 rows give 57 + 6 = 63 and 13 give 247 + 6 = 253.
    // At 14 the sum would be 272, so the limit of 260 takes over.
    const std::pair<int, int> cases[] = {{1, 25}, {3, 63}, {13, 253}, {14, 260}, {20, 260}};
    for (const auto& [count, height] : cases) {
        SCOPED_TRACE(count);
        QStringList titles;
        for (int i = 0; i < count; ++i) {
            titles.append(QStringLiteral("Строка %1").arg(i));
        }
        openWith(titles);
        EXPECT_EQ(dropdown.popup()->height(), height);
    }
}

TEST_F(SearchDropdownTest, WidthIsTheFieldsOrFitsTheLongestRow) {
    const QString longTitle =
        QStringLiteral("Пакет полиэтиленовый 105х190 с замком zip-lock · шт · 1 250,00");
    const QFontMetricsF metrics(table()->font());
    // The text's advance is fractional and is rounded up so that the last letter is not cut, then
    // 26 pixels are added: an advance of 310.2 gives 311 + 26 = 337.
    const int fitted = 26 + static_cast<int>(std::ceil(metrics.horizontalAdvance(longTitle)));
    // If the long row fitted into the field, the two width modes would give the same result and
    // the checks below would prove nothing.
    ASSERT_GT(fitted, field->width());

    openWith({longTitle});
    EXPECT_EQ(dropdown.popup()->width(), field->width());
    dropdown.close();
    dropdown.setWidthToFitContent(true);
    openWith({longTitle, QStringLiteral("Коробка")});
    EXPECT_EQ(dropdown.popup()->width(), fitted);
    // A short row needs less than the field's width, which remains the lower bound, and the popup
    // shrinks back from the earlier fit.
    openWith({QStringLiteral("Коробка")});
    EXPECT_EQ(dropdown.popup()->width(), field->width());
}

TEST_F(SearchDropdownTest, NearTheScreensBottomTheListOpensAboveTheField) {
    const QRect visible = host.screen()->availableGeometry();
    // The window's top ends up 60 pixels above the lower edge, so less than that remains under the
    // field, while three rows need 63.
    host.move(host.x(), visible.bottom() - 60);
    QCoreApplication::processEvents();
    openWith(kNames);
    EXPECT_EQ(dropdown.popup()->geometry().bottom(), fieldOnScreen().top() - 1);
}

TEST_F(SearchDropdownTest, TheListFollowsItsWindow) {
    openWith(kNames);
    // The popup is placed in screen coordinates, so it has to be moved by the same offset as the
    // window to stay at its field.
    const QPoint before = dropdown.popup()->pos();
    host.move(host.pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(dropdown.popup()->pos(), before + QPoint(30, 20));
}

TEST_F(SearchDropdownTest, ASelectionInRangeSurvivesClosingAndRefilling) {
    openWith(kNames);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Escape);
    openWith(kNames);
    EXPECT_EQ(dropdown.selectedRow(), 1);
    openWith({QStringLiteral("Роза"), QStringLiteral("Рога и копыта")});
    EXPECT_EQ(dropdown.selectedRow(), 1); // the index stays, now on another row
    // Index 1 does not exist in a list of one row, so the selection is dropped and not moved to
    // the nearest row.
    openWith({QStringLiteral("Роза")});
    EXPECT_EQ(dropdown.selectedRow(), -1);
}

TEST_F(SearchDropdownTest, APickMayDeleteTheDropdown) {
    auto* owned = new SearchDropdown;
    // The callback destroys the dropdown while that dropdown is still handling the key, so nothing
    // of it may be touched once the callback returns. There is no parent either: the pick is what
    // frees the object.
    owned->setRows({{QStringLiteral("Ромашка"), [owned] { delete owned; }}});
    owned->open(field);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    // This edit also reaches the fixture's handler, which opens the fixture's own dropdown on the
    // same field.
    type(field, QStringLiteral("р")); // the field works on without the deleted filter
    EXPECT_EQ(field->text(), QStringLiteral("р"));

    auto* clicked = new SearchDropdown;
    clicked->setRows({{QStringLiteral("Роза"), [clicked] { delete clicked; }}});
    clicked->open(field);
    QTableView* list = clicked->popup()->findChild<QTableView*>();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // Runs whatever the click left in the event queue now that the dropdown is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(SearchDropdownTest, TheListExposesItsRowsToScreenReaders) {
    openWith(kNames);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* cells = list->tableInterface();
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cells->cellAt(row, 0)->text(QAccessible::Name), kNames.at(row));
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
              QStringLiteral("поиск по названию или ИНН"));
}

} // namespace
