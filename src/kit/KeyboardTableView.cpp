#include "kit/KeyboardTableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>

KeyboardTableView::KeyboardTableView(QWidget* parent)
    : QTableView(parent) {
    setTabKeyNavigation(false);
}

void KeyboardTableView::setActsAsList(bool on) {
    m_list = on;
}

void KeyboardTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The delegate asks for the next or previous cell on Tab; the focus leaves the table instead.
    const bool forward = hint == QAbstractItemDelegate::EditNextItem;
    if (!forward && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(forward);
}

void KeyboardTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!m_list || !byTab || !model() || !selectionModel() || selectionModel()->hasSelection()) {
        return;
    }
    QModelIndex current = currentIndex();
    if (!current.isValid()) {
        current = model()->index(0, 0, rootIndex());
    }
    if (current.isValid()) {
        selectionModel()->setCurrentIndex(current,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void KeyboardTableView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        // Where the Menu key opens it: at the current cell, else at the top of the rows.
        const QRect cell = visualRect(currentIndex());
        const QPoint at = cell.isValid() ? cell.center() : QPoint(viewport()->width() / 2, 0);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), modifiers);
        QApplication::sendEvent(viewport(), &menu);
        event->accept();
        return;
    }
    if (moveRowSelecting(event)) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_list && enter && modifiers == Qt::NoModifier && state() != EditingState &&
        currentIndex().isValid()) {
        Q_EMIT doubleClicked(currentIndex().siblingAtColumn(0));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool KeyboardTableView::moveRowSelecting(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (selectionBehavior() != SelectRows || state() == EditingState || !model() || !selectionModel() ||
        (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)) {
        return false;
    }
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0) {
        return false;
    }
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    int row = 0;
    switch (event->key()) {
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows - 1;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const QModelIndex moved =
            moveCursor(event->key() == Qt::Key_PageUp ? MovePageUp : MovePageDown, Qt::NoModifier);
        if (!moved.isValid()) {
            return false;
        }
        row = moved.row();
        break;
    }
    default:
        return false;
    }
    const QModelIndex target = model()->index(row, column, rootIndex());
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    return true;
}
