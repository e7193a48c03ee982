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
