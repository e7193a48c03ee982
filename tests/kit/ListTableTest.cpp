/*
 * Drives the ListTable helpers against a real QTableView over an item model: rows are selected and
 * read back, and a column is kept wide enough for its cells. The selection tests and the first
 * half of the width test share the small Table fixture, which hands its view to ListTable before
 * anything is selected. The tests act through the plain Qt selection and item models, then compare
 * what the helper reports, or the column width the view ends with.
 */
#include "kit/ListTable.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The view keeps a bare pointer to the model, so the model is declared first and destroyed last.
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
    // Rows 1, 2 and 3 touch and 7 stands alone, which gives the ranges 1-3 and 7-7. The last
    // argument is the row that becomes current.
    ListTable::selectRows(&table.view, {1, 2, 3, 7}, 7);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{1, 2, 3, 7}));
    EXPECT_EQ(table.view.selectionModel()->selection().size(), 2) << "one range per run";
    EXPECT_TRUE(table.view.selectionModel()->isSelected(table.model.index(2, 2)));
    EXPECT_EQ(table.view.currentIndex().row(), 7);

    // An empty list clears the earlier selection, and -1 stands for no current row.
    ListTable::selectRows(&table.view, {}, -1);
    EXPECT_EQ(ListTable::selectedRows(&table.view), QList<int>{});
}

TEST(ListTableTest, OverlappingRangesCountEachRowOnce) {
    Table table(10);
    QItemSelectionModel* selection = table.view.selectionModel();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Neither call carries a clearing flag, so the ranges add up: 2-4 and 3-5 share rows 3 and 4.
    // Row 0 is selected last yet expected first, so the result is in row order, not in order of
    // selection.
    selection->select(QItemSelection(table.model.index(2, 0), table.model.index(4, 0)), rows);
    selection->select(QItemSelection(table.model.index(3, 0), table.model.index(5, 0)), rows);
    selection->select(table.model.index(0, 0), rows);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{0, 2, 3, 4, 5}));
    // Taking row 3 out of the middle splits the run, leaving 2 on one side and 4 and 5 on the
    // other.
    selection->select(table.model.index(3, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_EQ(ListTable::selectedRows(&table.view), (QList<int>{0, 2, 4, 5}));
}

TEST(ListTableTest, EveryRowOfALargeListSelected) {
    Table table(20000);
    table.view.selectAll();
    const QList<int> all = ListTable::selectedRows(&table.view);
    ASSERT_EQ(all.size(), 20000);
    EXPECT_EQ(all.last(), 19999);
    // All 20000 rows are adjacent, so they must become a single range, not one per row.
    ListTable::selectRows(&table.view, all, 0);
    EXPECT_EQ(table.view.selectionModel()->selection().size(), 1);
}

} // namespace

TEST(ListTableTest, KeptColumnsWidenToShowEveryCellWhole) {
    Table table(2);
    table.view.resize(600, 400);
    table.view.show();
    table.model.setItem(0, 1, new QStandardItem(QStringLiteral("1,00")));
    table.view.setColumnWidth(1, 60);
    table.view.setColumnWidth(2, 30);
    // Only column 1 is listed; column 2 is the control, set to 30 and later given a text far too
    // long for it.
    ListTable::keepWhole(&table.view, {1});
    // Qt's own measure of what the cells need, the delegate's size hint (public on the base view).
    const auto fits = [&](int column) {
        return table.view.columnWidth(column) >=
               static_cast<const QAbstractItemView&>(table.view).sizeHintForColumn(column);
    };
    EXPECT_EQ(table.view.columnWidth(1), 60) << "a narrow text keeps the width";

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a changed cell",
         [&] { table.model.setData(table.model.index(0, 1), QStringLiteral("1 000 000,00 ₽")); }},
        {"an added row",
         [&] {
             table.model.appendRow({new QStandardItem(),
                                    new QStandardItem(QStringLiteral("1 000 000 000,00 ₽")),
                                    new QStandardItem(QStringLiteral("не в счёт, очень длинный текст"))});
         }},
    };
    int before = table.view.columnWidth(1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // No events are processed between the change and the checks, so a widening put off to the
        // event loop would fail here.
        step.change();
        EXPECT_GT(table.view.columnWidth(1), before);
        EXPECT_TRUE(fits(1));
        before = table.view.columnWidth(1);
    }
    EXPECT_EQ(table.view.columnWidth(2), 30) << "a column not kept is left as it is";
    // Row 2 is the appended one, which held the longest text; the width it asked for stays after
    // the text is gone.
    table.model.setItem(2, 1, new QStandardItem(QStringLiteral("1")));
    EXPECT_EQ(table.view.columnWidth(1), before) << "never narrowed";

    QStringListModel names(QStringList{QStringLiteral("a")});
    QTableView list;
    list.setModel(&names);
    list.resize(600, 400);
    list.show();
    list.setColumnWidth(0, 20);
    ListTable::keepWhole(&list, {0});
    // Setting the list resets the whole model, which views learn of by another signal than for a
    // changed cell or an added row.
    names.setStringList({QStringLiteral("a"), QStringLiteral("999 999 999 999,99 ₽")});
    EXPECT_TRUE(static_cast<const QAbstractItemView&>(list).sizeHintForColumn(0) <= list.columnWidth(0))
        << "a new collection";
}
