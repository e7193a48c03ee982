#include "kit/RightClickSelectingTableView.h"

#include <QMouseEvent>

void RightClickSelectingTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        KeyboardTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), index.parent())) {
        setCurrentIndex(index);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The context menu follows from the context-menu event; the base press would change the selection.
    event->accept();
}
