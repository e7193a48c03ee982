#include "kit/ListTable.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

struct Table {
    explicit Table(int rows)
        : model(rows, 3) {
        view.setModel(&model);
        ListTable::setUp(&view);
    }
    QStandardItemModel model;
    QTableView view;
};

TEST(ListTableTest, SelectionsAreWholeRowsInRunsOfAdjacentRows) {
    Table table(10);
    ListTable::selectRows(&table.view, {1, 2, 3, 7}, 7);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{1, 2, 3, 7}));
    EXPECT_EQ(table.view.selectionModel()->selection().size(), 2) << "one range per run";
    EXPECT_TRUE(table.view.selectionModel()->isSelected(table.model.index(2, 2)));
    EXPECT_EQ(table.view.currentIndex().row(), 7);

    ListTable::selectRows(&table.view, {}, -1);
    EXPECT_EQ(ListTable::selectedRows(&table.view), QList<int>{});
}

TEST(ListTableTest, OverlappingRangesCountEachRowOnce) {
    Table table(10);
    QItemSelectionModel* selection = table.view.selectionModel();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    selection->select(QItemSelection(table.model.index(2, 0), table.model.index(4, 0)), rows);
    selection->select(QItemSelection(table.model.index(3, 0), table.model.index(5, 0)), rows);
    selection->select(table.model.index(0, 0), rows);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{0, 2, 3, 4, 5}));
    selection->select(table.model.index(3, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{0, 2, 4, 5}));
}

TEST(ListTableTest, EveryRowOfALargeListSelected) {
    Table table(20000);
    table.view.selectAll();
    const QList<int> all = ListTable::selectedRows(&table.view);
    ASSERT_EQ(all.size(), 20000);
    EXPECT_EQ(all.last(), 19999);
    ListTable::selectRows(&table.view, all, 0);
    EXPECT_EQ(table.view.selectionModel()->selection().size(), 1);
}

} // namespace
