#include "kit/KeyboardTableView.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

} // namespace
