#include "kit/KeyboardTableView.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kit/ListTable.h"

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

} // namespace
