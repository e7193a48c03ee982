#include "kit/Accessibility.h"
#include "kit/KeyboardTableView.h"

#include "AccessibleEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A field and a view of three rows in one active window, read as a reader reads them.
class AccessibleViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Accessibility::install();
        layout->addWidget(field);
    }

    void show() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }

    static QStandardItemModel* rows(QObject* owner) {
        auto* model = new QStandardItemModel(3, 2, owner);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                model->setItem(row, column, new QStandardItem(QStringLiteral("%1:%2").arg(row).arg(column)));
            }
        }
        return model;
    }

    AccessibleEvents journal; // Qt's accessibility on, as a desktop's bridge turns it on
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QLineEdit* field = new QLineEdit;
};

// Whatever way a reader reaches the current cell (by its row and column, as the focused child, as a
// child by its index), it is focused exactly while its view has the keys; the cell is one object,
// whose parent is the view, and every other cell is never focused.
TEST_F(AccessibleViewsTest, ACurrentCellIsFocusedOnlyWhileItsViewHasTheKeys) {
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("0:0"), QStringLiteral("1:0"), QStringLiteral("2:0")});
    auto* plain = new QTableView;
    plain->setModel(rows(plain));
    auto* ours = new KeyboardTableView;
    ours->setModel(rows(ours));
    const struct {
        const char* name;
        QAbstractItemView* view;
        QAccessible::Role cellRole;
    } cases[] = {
        {"a list", list, QAccessible::ListItem},
        {"a table of Qt's", plain, QAccessible::Cell},
        {"a table of ours", ours, QAccessible::Cell},
    };
    for (const auto& c : cases) {
        layout->addWidget(c.view);
    }
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.view->setCurrentIndex(c.view->model()->index(1, 0));
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(c.view);
        ASSERT_NE(view, nullptr);
        QAccessibleTableInterface* cells = view->tableInterface();
        ASSERT_NE(cells, nullptr);
        QAccessibleInterface* current = cells->cellAt(1, 0);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->role(), c.cellRole);
        EXPECT_EQ(current->text(QAccessible::Name), QStringLiteral("1:0"));
        EXPECT_EQ(current->parent(), view);
        const int index = view->indexOfChild(current);
        ASSERT_GE(index, 0);
        EXPECT_EQ(view->child(index), current) << "one object for the cell";
        ASSERT_NE(current->tableCellInterface(), nullptr);
        EXPECT_EQ(current->tableCellInterface()->rowIndex(), 1);
        EXPECT_EQ(current->tableCellInterface()->table(), view);

        EXPECT_EQ(cells->cellAt(99, 0), nullptr) << "no cell past the rows";
        EXPECT_EQ(view->indexOfChild(nullptr), -1);
        c.view->clearSelection();
        EXPECT_FALSE(current->tableCellInterface()->isSelected());
        EXPECT_FALSE(cells->isRowSelected(1));
        c.view->selectionModel()->select(c.view->model()->index(1, 0), QItemSelectionModel::Select);
        EXPECT_TRUE(current->tableCellInterface()->isSelected());
        EXPECT_FALSE(cells->cellAt(2, 0)->tableCellInterface()->isSelected());
        c.view->clearSelection();

        for (QWidget* keys : {static_cast<QWidget*>(field), static_cast<QWidget*>(c.view)}) {
            focus(keys);
            const bool held = keys == c.view;
            SCOPED_TRACE(held ? "the view has the keys" : "the field has the keys");
            EXPECT_EQ(current->state().focused, held);
            EXPECT_EQ(view->child(index)->state().focused, held);
            EXPECT_EQ(view->focusChild(), held ? current : nullptr);
            for (int row : {0, 2}) {
                EXPECT_FALSE(cells->cellAt(row, 0)->state().focused) << "row " << row;
            }
        }
    }
}

// As rows come and go, the cells read stay those of their rows, and one whose row went is no
// longer read as a cell.
TEST_F(AccessibleViewsTest, CellsFollowTheirRowsAsRowsGo) {
    auto* table = new KeyboardTableView;
    QStandardItemModel* model = rows(table);
    table->setModel(model);
    layout->addWidget(table);
    show();
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    QAccessibleInterface* first = cells->cellAt(0, 1);
    QAccessibleInterface* last = cells->cellAt(2, 1);
    ASSERT_TRUE(first && last);
    const QAccessible::Id firstId = QAccessible::uniqueId(first);
    const QAccessible::Id lastId = QAccessible::uniqueId(last);

    model->removeRow(0);
    EXPECT_EQ(QAccessible::accessibleInterface(firstId), nullptr) << "the cell of the row gone";
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("1:1"));
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("2:1"));
    EXPECT_EQ(last->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cells->cellAt(1, 1), last);

    table->selectRow(1);
    const QList<QAccessibleInterface*> selected = cells->selectedCells();
    ASSERT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected.contains(last));

    model->clear();
    EXPECT_EQ(cells->rowCount(), 0);
    EXPECT_EQ(QAccessible::accessibleInterface(lastId), nullptr) << "no cell left of a reset";
}

// What a reader does through a table reaches the table: a cell's new text is written to its model,
// a column chosen and let go of is selected and unselected.
TEST_F(AccessibleViewsTest, ATablesCellsAndColumnsAreWorkedThroughIt) {
    auto* table = new KeyboardTableView;
    QStandardItemModel* model = rows(table);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(table);
    show();
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    ASSERT_NE(cells, nullptr);
    cells->cellAt(2, 1)->setText(QAccessible::Value, QStringLiteral("новое"));
    EXPECT_EQ(model->item(2, 1)->text(), QStringLiteral("новое"));

    EXPECT_TRUE(cells->selectColumn(1));
    EXPECT_TRUE(table->selectionModel()->isColumnSelected(1));
    EXPECT_TRUE(cells->isColumnSelected(1));
    EXPECT_EQ(cells->selectedColumns(), QList<int>{1});
    EXPECT_TRUE(cells->unselectColumn(1));
    EXPECT_FALSE(table->selectionModel()->isColumnSelected(1));
    EXPECT_TRUE(cells->selectRow(0));
    EXPECT_EQ(cells->selectedRows(), QList<int>{0});
    EXPECT_TRUE(cells->unselectRow(0));
    EXPECT_FALSE(table->selectionModel()->hasSelection());
}

// A tab bar given a name keeps it whichever tab is current, so a tab is heard in a list of that name;
// one without a name of its own is named by its current tab, as Qt names it.
TEST_F(AccessibleViewsTest, ANamedTabBarKeepsItsNameAsItsTabsChange) {
    auto* named = new QTabBar;
    named->setAccessibleName(QStringLiteral("Вкладки"));
    auto* plain = new QTabBar;
    const QStringList titles{QStringLiteral("Оплаты"), QStringLiteral("Расходы"), QStringLiteral("Сверка")};
    for (QTabBar* bar : {named, plain}) {
        for (const QString& title : titles) {
            bar->addTab(title);
        }
        layout->addWidget(bar);
    }
    show();
    focus(named);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(named);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);
    // The tabs first, then the bar's scroll buttons.
    ASSERT_GE(bar->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles.at(i).toStdString());
        journal.forget();
        if (i > 0) {
            QTest::keyClick(named, Qt::Key_Right);
        }
        ASSERT_EQ(named->currentIndex(), i);
        EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Вкладки"));
        EXPECT_EQ(bar->text(QAccessible::Description), QString()) << "only the name is its own";
        EXPECT_EQ(bar->indexOfChild(QAccessible::queryAccessibleInterface(field)), -1)
            << "not a tab of the bar";
        QAccessibleInterface* tab = bar->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->text(QAccessible::Name), titles.at(i));
        EXPECT_EQ(tab->parent(), bar);
        EXPECT_EQ(bar->indexOfChild(tab), i);
        EXPECT_FALSE(journal.told(QAccessible::NameChanged, titles.at(i), QAccessible::PageTabList))
            << "the bar is not renamed";
        plain->setCurrentIndex(i);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->text(QAccessible::Name), titles.at(i));
    }
}

} // namespace
