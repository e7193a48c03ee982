#pragma once

// What the sortable list screens build around their table: the table itself, the search field, the
// message over an empty list, and the order a header click gives.

#include "kit/ListTable.h"

#include <QList>
#include <QString>

#include <iterator>

class QAbstractItemModel;
class QLabel;
class QLayout;
class QLineEdit;
class QTableView;
class QWidget;

namespace ListScreen {

// A table over `model` set up as a list (ListTable::setUp) whose header clicks sort; a right click
// selects the row under it first.
QTableView* sortableTable(QAbstractItemModel* model, const QString& accessibleName);
// The default widths of a model's columns (each with id, title and defaultWidth).
template <typename Columns> QList<ListColumn> widths(const Columns& columns) {
    QList<ListColumn> listed;
    listed.reserve(qsizetype(std::size(columns)));
    for (const auto& column : columns) {
        listed.append({column.id, column.title, column.defaultWidth});
    }
    return listed;
}
// A search field named by its placeholder, with a clear button, at least `minimumWidth` wide and
// wide enough to show the placeholder.
QLineEdit* searchField(const QString& placeholder, int minimumWidth);
// Lays `page` out as the screen's content with a hidden large grey message centred over it, which
// lets clicks through; returns the message.
QLabel* overlayMessage(QWidget* screen, QLayout* page);
// The order after a click on the column `clicked`: the same column reverses, another sorts by it,
// ascending except by date (newest first).
void sortClicked(int clicked, int dateColumn, int& column, bool& ascending);

} // namespace ListScreen
