#include "kit/KeyboardTableView.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

#include "kit/ListTable.h"

#include "AccessibleEvents.h"

namespace {

// A field before the table and one after it, in one active window.
class KeyboardTableViewTest : public ::testing::Test {
protected:
    KeyboardTableViewTest()
        : model(3, 3) {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1:%2").arg(row).arg(column)));
            }
        }
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(table);
        layout->addWidget(after);
        table->setModel(&model);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void focusCell(int row, int column) {
        table->setFocus(Qt::OtherFocusReason);
        table->setCurrentIndex(model.index(row, column));
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    }

    QStandardItemModel model;
    QWidget window;
    QLineEdit* before = new QLineEdit;
    KeyboardTableView* table = new KeyboardTableView;
    QLineEdit* after = new QLineEdit;
};

TEST_F(KeyboardTableViewTest, TabAndShiftTabLeaveTheTableFromAnyCell) {
    struct Case {
        const char* name;
        int row;
        int column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool forward;
    };
    const Case cases[] = {
        {"Tab from the first cell", 0, 0, Qt::Key_Tab, Qt::NoModifier, true},
        {"Tab from the last cell", 2, 2, Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab from the middle", 1, 1, Qt::Key_Backtab, Qt::ShiftModifier, false},
        {"Shift+Tab from the first cell", 0, 0, Qt::Key_Backtab, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusCell(c.row, c.column);
        QTest::keyClick(table, c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.forward ? after : before);
        EXPECT_EQ(table->currentIndex(), model.index(c.row, c.column)) << "the current cell stays";
    }
}

TEST_F(KeyboardTableViewTest, ArrowsMoveBetweenCells) {
    focusCell(1, 1);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->currentIndex(), model.index(1, 2));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex(), model.index(2, 2));
    QTest::keyClick(table, Qt::Key_Left);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->currentIndex(), model.index(1, 1));
    EXPECT_EQ(QApplication::focusWidget(), table);
}

// Tab in a cell being edited keeps what was typed and leaves the table; no other cell opens.
TEST_F(KeyboardTableViewTest, TabInACellBeingEditedCommitsAndLeaves) {
    for (const auto& [key, modifiers, target] :
         {std::tuple{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier), after},
          std::tuple{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier), before}}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        focusCell(1, 1);
        table->edit(model.index(1, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QTest::keyClick(editor, key, modifiers);
        EXPECT_EQ(model.item(1, 1)->text(), QStringLiteral("typed"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return table->findChildren<QLineEdit*>().isEmpty(); }))
            << "no cell is being edited";
        EXPECT_EQ(QApplication::focusWidget(), target);
    }
}

// In a list the keys that jump rows move the selection with the current row, so what Return opens is
// the row the reader announces.
TEST_F(KeyboardTableViewTest, JumpKeysInAListMoveTheSelectionWithTheCurrentRow) {
    QStandardItemModel rows(60, 2);
    for (int row = 0; row < 60; ++row) {
        rows.setItem(row, 0, new QStandardItem(QString::number(row)));
        rows.setItem(row, 1, new QStandardItem(QStringLiteral("счёт")));
    }
    table->setModel(&rows);
    ListTable::setUp(table);
    table->setMinimumHeight(300);
    QList<int> opened;
    QObject::connect(table, &QAbstractItemView::doubleClicked, table,
                     [&](const QModelIndex& index) { opened.append(index.row()); });
    table->setFocus(Qt::OtherFocusReason);
    table->selectionModel()->setCurrentIndex(rows.index(5, 1),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool down; // the row goes down (true) or up from the one before
        int row;   // -1: anywhere in that direction
    } steps[] = {
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, true, 59},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false, 0},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier, true, -1},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, true, -1},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier, false, -1},
        {"End", Qt::Key_End, Qt::NoModifier, true, 59},
        {"Home", Qt::Key_Home, Qt::NoModifier, false, 0},
    };
    int before = 5;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(table, step.key, step.modifiers);
        const int now = table->currentIndex().row();
        if (step.row >= 0) {
            EXPECT_EQ(now, step.row);
        } else {
            EXPECT_TRUE(step.down ? now > before : now < before) << before << " → " << now;
        }
        EXPECT_EQ(ListTable::selectedRows(table), QList<int>{now});
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last(), now) << "Return opens the selected row";
        before = now;
    }
    EXPECT_EQ(QApplication::focusWidget(), table);
}

// A reader keeps each cell's texts as it was told them: after a change of any of them, what it keeps of
// the changed cell is what a fresh read gives.
TEST_F(KeyboardTableViewTest, EachChangedTextOfACellIsTold) {
    focusCell(0, 0);
    model.item(1, 2)->setCheckable(true);
    const struct {
        const char* name;
        int role;
        QVariant value;
        QAccessible::Event told;
    } cases[] = {
        {"text", Qt::DisplayRole, QStringLiteral("Накладная ТОРГ-12 создана"), QAccessible::NameChanged},
        {"text for readers", Qt::AccessibleTextRole, QStringLiteral("оплачен"), QAccessible::NameChanged},
        {"description", Qt::AccessibleDescriptionRole, QStringLiteral("Создана 05.03.2026"),
         QAccessible::DescriptionChanged},
        {"check", Qt::CheckStateRole, Qt::Checked, QAccessible::StateChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibleEvents heard;
        model.item(1, 2)->setData(c.value, c.role);
        QAccessibleInterface* cell =
            QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(1, 2);
        const QList<AccessibleEvents::Heard> told = heard.of(c.told);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last().name, cell->text(QAccessible::Name));
        EXPECT_EQ(told.last().description, cell->text(QAccessible::Description));
        if (c.told == QAccessible::StateChanged) {
            EXPECT_TRUE(cell->state().checked);
        }
    }

    // A row replaced whole names no roles: each text of its cells is told.
    AccessibleEvents heard;
    {
        const QSignalBlocker quiet(&model);
        model.item(1, 2)->setData(QStringLiteral("Оплачен"), Qt::AccessibleTextRole);
        model.item(1, 2)->setData(QStringLiteral("Оплачен 06.03.2026"), Qt::AccessibleDescriptionRole);
    }
    Q_EMIT model.dataChanged(model.index(1, 0), model.index(1, 2));
    for (const QAccessible::Event told : {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        const QList<AccessibleEvents::Heard> events = heard.of(told);
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const AccessibleEvents::Heard& event) {
                                    return event.name == QStringLiteral("Оплачен") &&
                                           event.description == QStringLiteral("Оплачен 06.03.2026");
                                }))
            << "event " << told;
    }
}

// A model that keeps a typed text without saying so: the cell is told once its editor has written it.
TEST_F(KeyboardTableViewTest, ACellItsEditorWroteIsToldWhenTheModelSaysNothing) {
    class QuietModel : public QStandardItemModel {
    public:
        using QStandardItemModel::QStandardItemModel;
        bool setData(const QModelIndex& index, const QVariant& value, int role) override {
            const QSignalBlocker quiet(this);
            return QStandardItemModel::setData(index, value, role);
        }
    } quiet(1, 2);
    quiet.setItem(0, 0, new QStandardItem(QStringLiteral("1")));
    quiet.setItem(0, 1, new QStandardItem(QStringLiteral("шт")));
    table->setModel(&quiet);
    table->setFocus(Qt::OtherFocusReason);
    table->setCurrentIndex(quiet.index(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    table->edit(quiet.index(0, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("3"));
    AccessibleEvents heard;
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate writes the cell once the key is handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    ASSERT_EQ(quiet.item(0, 0)->text(), QStringLiteral("3"));
    const QList<AccessibleEvents::Heard> renamed = heard.of(QAccessible::NameChanged);
    ASSERT_FALSE(renamed.isEmpty());
    EXPECT_EQ(renamed.last().name, QStringLiteral("3"));
}

// Only the table with the keys tells its current cell as focused, and it tells the cell's texts first,
// so a cell changed out of sight is not heard by its old ones.
TEST_F(KeyboardTableViewTest, TheCurrentCellIsToldFocusedOnlyWhileTheTableHasTheFocus) {
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    {
        AccessibleEvents heard;
        table->setCurrentIndex(model.index(2, 1));
        for (const AccessibleEvents::Heard& event : heard.of(QAccessible::Focus)) {
            // A cell's event is made from its interface, which names no object but its table.
            EXPECT_TRUE(event.object != table && event.parent != table)
                << "told focused: " << event.name.toStdString();
        }
    }
    focusCell(2, 1);
    AccessibleEvents heard;
    table->setCurrentIndex(model.index(0, 2));
    ASSERT_FALSE(heard.heard().isEmpty());
    const AccessibleEvents::Heard& focus = heard.heard().last();
    EXPECT_EQ(focus.type, QAccessible::Focus);
    EXPECT_EQ(focus.name, QStringLiteral("0:2"));
    const QList<AccessibleEvents::Heard> renamed = heard.of(QAccessible::NameChanged);
    ASSERT_FALSE(renamed.isEmpty());
    EXPECT_EQ(renamed.last().name, QStringLiteral("0:2")) << "the cell's name told before its focus";
}

} // namespace

namespace {

// Sixty rows of three columns, "row:column", in a table showing a few of them.
class LongTableTest : public KeyboardTableViewTest {
protected:
    LongTableTest()
        : rows(60, 3) {
        for (int row = 0; row < 60; ++row) {
            for (int column = 0; column < 3; ++column) {
                rows.setItem(row, column, new QStandardItem(QStringLiteral("%1:%2").arg(row).arg(column)));
            }
        }
        table->setModel(&rows);
        table->setMinimumHeight(300);
        QApplication::processEvents();
    }

    void focusRow(int row, int column) {
        table->setFocus(Qt::OtherFocusReason);
        table->selectionModel()->setCurrentIndex(rows.index(row, column),
                                                 QItemSelectionModel::ClearAndSelect);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    }

    // The rows the table shows now.
    std::pair<int, int> rowsInSight() const {
        return {table->rowAt(0), table->rowAt(table->viewport()->height() - 1)};
    }

    QStandardItemModel rows;
};

// Focus that arrives by Tab or Shift+Tab selects a row only in a list with none selected: the rows the
// user chose, one or several, stay chosen.
TEST_F(LongTableTest, TabIntoAListSelectsARowOnlyWhenNoneIs) {
    ListTable::setUp(table);
    const struct {
        const char* name;
        QList<int> selected;
        int current; // -1: none
        bool byShiftTab;
        QList<int> expected;
    } cases[] = {
        {"none selected, none current", {}, -1, false, {0}},
        {"none selected, a current row", {}, 7, false, {7}},
        {"one row", {3}, 3, false, {3}},
        {"several rows", {2, 5, 6}, 5, false, {2, 5, 6}},
        {"several rows, by Shift+Tab", {0, 1, 9}, 9, true, {0, 1, 9}},
        {"several rows, the current one not among them", {4, 8}, 6, false, {4, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* from = c.byShiftTab ? after : before;
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return from->hasFocus(); }));
        table->selectionModel()->clear();
        ListTable::selectRows(table, c.selected, c.current);
        QTest::keyClick(from, c.byShiftTab ? Qt::Key_Backtab : Qt::Key_Tab,
                        c.byShiftTab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(table->hasFocus());
        EXPECT_EQ(ListTable::selectedRows(table), c.expected);
        if (c.current >= 0) {
            EXPECT_EQ(table->currentIndex().row(), c.current) << "the current row stays";
        }
    }
}

// When the rows a list has selected are removed, the row after them becomes current and selected (the
// one before at the end), and a reader is told that row's cell once, where the table has the keys;
// other removals leave the selection as it was, and a table that is no list keeps Qt's ways.
TEST_F(LongTableTest, RemovingTheSelectedRowsOfAListSelectsTheNextOne) {
    const struct {
        const char* name;
        bool list;
        QList<int> selected;
        int current;
        int first; // the rows removed at once
        int count;
        QList<int> expected; // by the texts' rows before the removal
        int expectedCurrent; // -1: none
    } cases[] = {
        {"a row in the middle", true, {5}, 5, 5, 1, {6}, 6},
        {"the first row", true, {0}, 0, 0, 1, {1}, 1},
        {"the last row", true, {59}, 59, 59, 1, {58}, 58},
        {"several rows at once", true, {3, 4, 5}, 4, 3, 3, {6}, 6},
        {"the last rows at once", true, {57, 58, 59}, 59, 57, 3, {56}, 56},
        {"the selected row, the current one elsewhere", true, {5}, 9, 5, 1, {9}, 9},
        {"the selected row, none current", true, {5}, -1, 5, 1, {6}, 6},
        {"a row not selected", true, {5}, 5, 7, 1, {5}, 5},
        {"one of two selected rows", true, {2, 8}, 8, 8, 1, {2}, -2},
        {"every row", true, {0}, 0, 0, 60, {}, -1},
        {"a table that is no list", false, {5}, 5, 5, 1, {}, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(60, 3);
        for (int row = 0; row < 60; ++row) {
            for (int column = 0; column < 3; ++column) {
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1:%2").arg(row).arg(column)));
            }
        }
        table->setModel(&model);
        if (c.list) {
            ListTable::setUp(table);
        } else {
            table->setActsAsList(false);
        }
        focusRow(0, 0);
        ListTable::selectRows(table, c.selected, c.current);
        if (c.current < 0) {
            table->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        }
        ASSERT_EQ(table->currentIndex().row(), c.current);
        AccessibleEvents heard;
        model.removeRows(c.first, c.count);
        QList<int> selected;
        for (const int row : ListTable::selectedRows(table)) {
            selected.append(model.item(row, 0)->text().section(QLatin1Char(':'), 0, 0).toInt());
        }
        EXPECT_EQ(selected, c.expected);
        const QModelIndex current = table->currentIndex();
        if (c.expectedCurrent == -1) {
            EXPECT_FALSE(current.isValid());
        } else if (c.expectedCurrent >= 0) {
            ASSERT_TRUE(current.isValid());
            const QString text = QStringLiteral("%1:0").arg(c.expectedCurrent);
            EXPECT_EQ(current.data().toString(), text) << "in the column of the current cell, else the first";
            if (c.current >= c.first && c.current < c.first + c.count) {
                const QList<AccessibleEvents::Heard> focused = heard.of(QAccessible::Focus);
                ASSERT_EQ(focused.size(), 1) << "the row that takes the place is told, and only it";
                EXPECT_EQ(focused.first().name, text);
            }
        }
        table->setModel(&rows);
    }
}

// A reader keeps what it was told of a cell: the current cell, changed while it is scrolled out of
// sight, is told by its new texts, whether it alone changed or a range around it did.
TEST_F(LongTableTest, TheCurrentCellChangedOutOfSightIsTold) {
    const struct {
        const char* name;
        int current;
        bool scrolledToTop; // else to the bottom
        int firstChanged;
        int lastChanged; // rows of the change, both columns
    } cases[] = {
        {"below the rows shown, alone", 50, true, 50, 50},
        {"below the rows shown, the last of a range", 59, true, 40, 59},
        {"below the rows shown, inside a range with rows in sight", 45, true, 0, 59},
        {"below the rows shown, the first of a range", 30, true, 30, 35},
        {"above the rows shown, the first of a range", 1, false, 1, 20},
        {"above the rows shown, alone", 0, false, 0, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focusRow(c.current, 1);
        ASSERT_EQ(table->currentIndex(), rows.index(c.current, 1));
        c.scrolledToTop ? table->scrollToTop() : table->scrollToBottom();
        QApplication::processEvents();
        const auto [top, bottom] = rowsInSight();
        ASSERT_TRUE(c.current < top || c.current > bottom) << top << "–" << bottom;

        const QString changed = QStringLiteral("изменено %1").arg(++round);
        AccessibleEvents heard;
        {
            const QSignalBlocker quiet(&rows);
            for (int row = c.firstChanged; row <= c.lastChanged; ++row) {
                rows.item(row, 1)->setText(row == c.current ? changed
                                                            : QStringLiteral("%1 %2").arg(round).arg(row));
            }
        }
        Q_EMIT rows.dataChanged(rows.index(c.firstChanged, 0), rows.index(c.lastChanged, 2),
                                {Qt::DisplayRole});
        QAccessibleInterface* cell =
            QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(c.current, 1);
        ASSERT_EQ(cell->text(QAccessible::Name), changed);
        EXPECT_TRUE(heard.told(QAccessible::NameChanged, changed)) << "the reader keeps the cell's old text";
    }
}

// In a cell being edited, the keys that jump rows end the edit, keeping what was typed, and move where
// they move from the table itself: the same cell current and the same rows selected.
TEST_F(LongTableTest, JumpKeysInACellEditorMoveAsTheTableDoes) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier},
    };
    const auto startAt = [&](int row) {
        focusRow(row, 1);
        table->selectionModel()->setCurrentIndex(rows.index(row, 1), QItemSelectionModel::ClearAndSelect |
                                                                         QItemSelectionModel::Rows);
        table->scrollTo(rows.index(row, 1), QAbstractItemView::PositionAtCenter);
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        startAt(30);
        QTest::keyClick(table, key.key, key.modifiers);
        const std::pair fromTable{table->currentIndex().row(), table->currentIndex().column()};
        const QList<int> selectedFromTable = ListTable::selectedRows(table);
        ASSERT_NE(fromTable.first, 30) << "the key moves the table";

        startAt(30);
        table->edit(rows.index(30, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QTest::keyClick(editor, key.key, key.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return table->findChildren<QLineEdit*>().isEmpty(); }))
            << "the edit ends";
        EXPECT_EQ(rows.item(30, 1)->text(), QStringLiteral("typed"));
        EXPECT_EQ((std::pair{table->currentIndex().row(), table->currentIndex().column()}), fromTable);
        EXPECT_EQ(ListTable::selectedRows(table), selectedFromTable);
        EXPECT_EQ(QApplication::focusWidget(), table);
        rows.item(30, 1)->setText(QStringLiteral("30:1"));
    }
}

} // namespace
