#pragma once

// What the list screens share about their tables: the look, remembered column widths, the context
// menu and selections by row.

#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QTableView;
class QWidget;

struct ListColumn {
    QString id;
    QString title;
    int defaultWidth = 100;
};

namespace ListTable {

// The identifier of the last column, which takes the free width and whose width is never stored.
inline const QString kSpacer = QStringLiteral("spacer");

// Rows selected whole, several at once, alternating backgrounds, no cell editing, a context menu
// asked for by customContextMenuRequested; a KeyboardTableView also acts as a list (Return, Tab focus).
void setUp(QTableView* table);
// Header clicks that sort (with the indicator), columns in a fixed order.
void makeSortable(QTableView* table);

struct MenuEntry {
    QString title;
    std::function<void()> command;
};
// The table's context menu with these entries in order, opened by a right click; `beforeShow` adjusts
// it each time it opens. The menu is a child of `owner`.
QMenu* contextMenu(QTableView* table, QWidget* owner, const QList<MenuEntry>& entries,
                   std::function<void()> beforeShow);
// Column widths from the preferences (prefix + identifier) when above 40, else the defaults; a width
// the user gives a column later is stored there. Call after the model is set.
void installWidths(QTableView* table, const QString& prefix, const QList<ListColumn>& columns);
// Widens the column, when narrower, to show `text` whole in the table's font; the width is the
// data's, so it is not stored as the user's.
void widenToShow(QTableView* table, int column, const QString& text);
// Keeps the columns wide enough to show each cell's text whole as rows come and change, through
// widenToShow. For lists of some thousand rows: a reset reads every cell of the columns.
void keepWhole(QTableView* table, const QList<int>& columns);
// The stored width of a column; none when absent.
double storedWidth(const QString& prefix, const QString& id);
// Selected rows in ascending order.
QList<int> selectedRows(const QTableView* table);
// Makes exactly these rows (ascending) selected; `current` (when a row) becomes the current row.
void selectRows(QTableView* table, const QList<int>& rows, int current);
// The rows at these indices, in the indices' order.
template <typename Row> QList<Row> rowsAt(const QList<Row>& rows, const QList<int>& indices) {
    QList<Row> picked;
    picked.reserve(indices.size());
    for (int index : indices) {
        picked.append(rows[index]);
    }
    return picked;
}

} // namespace ListTable
