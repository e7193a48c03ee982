#include "kit/KeyboardTableView.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <utility>

KeyboardTableView::KeyboardTableView(QWidget* parent)
    : QTableView(parent) {
    setTabKeyNavigation(false);
}

void KeyboardTableView::setActsAsList(bool on) {
    m_list = on;
}

void KeyboardTableView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* before = this->model()) {
        disconnect(before, &QAbstractItemModel::rowsRemoved, this, &KeyboardTableView::selectAfterRemoval);
    }
    QTableView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &KeyboardTableView::selectAfterRemoval);
    }
}

// A list whose selected rows all go keeps a row selected, so its row menu has one to act on. The row
// after them is made current before they go, so Qt's selection model, which would take the one
// before, leaves it.
void KeyboardTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_reselect = false;
    const QItemSelection selected = selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (m_list && parent == rootIndex() && !selected.isEmpty() &&
        std::all_of(selected.begin(), selected.end(), [&](const QItemSelectionRange& range) {
            return range.parent() == parent && range.top() >= start && range.bottom() <= end;
        })) {
        m_reselect = true;
        const QModelIndex current = currentIndex();
        if (!current.isValid() || (current.row() >= start && current.row() <= end)) {
            const int row = end + 1 < model()->rowCount(parent) ? end + 1 : start - 1;
            if (row >= 0) {
                selectionModel()->setCurrentIndex(
                    model()->index(row, current.isValid() ? current.column() : 0, parent),
                    QItemSelectionModel::NoUpdate);
            }
        }
    }
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void KeyboardTableView::selectAfterRemoval() {
    const QModelIndex current = currentIndex();
    if (std::exchange(m_reselect, false) && current.isValid() && !selectionModel()->hasSelection()) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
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
    if (event->reason() != Qt::MouseFocusReason) {
        // The table's own focus is told after this handler; its cell's must come later still. Back from
        // the context menu, whose command runs meanwhile, the cell is not told when that command opened
        // a window: the keys go on there.
        QTimer::singleShot(0, this, [this, before = shownWindows()] {
            const QList<QPointer<QWidget>> now = shownWindows();
            if (std::all_of(now.begin(), now.end(),
                            [&before](const QPointer<QWidget>& w) { return before.contains(w); })) {
                announceCurrentCell();
            }
        });
    }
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

void KeyboardTableView::announceCurrentCell() {
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid() || state() == EditingState) {
        return;
    }
    if (QAccessibleInterface* cell = cellAt(current.row(), current.column())) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QList<QPointer<QWidget>> KeyboardTableView::shownWindows() {
    QList<QPointer<QWidget>> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet)) {
            shown.append(top);
        }
    }
    return shown;
}

QAccessibleInterface* KeyboardTableView::cellAt(int row, int column) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    return cells ? cells->cellAt(row, column) : nullptr;
}

void KeyboardTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (QAccessible::isActive() && topLeft.isValid() && bottomRight.isValid()) {
        announceChanged(topLeft, bottomRight, toldFor(roles));
    }
}

void KeyboardTableView::commitData(QWidget* editor) {
    // The editor sits on the cell it edits.
    QModelIndex edited = indexAt(editor->geometry().center());
    edited = edited.isValid() ? edited : currentIndex();
    QTableView::commitData(editor);
    // A model may leave the cell it was given out of its change signal, as one that keeps the text
    // typed does: the cell's texts are told anyway.
    if (QAccessible::isActive() && edited.isValid()) {
        announceCell(edited.row(), edited.column(), kAllTold);
    }
}

// Qt's own handler tells a reader the new current cell has the focus even when the table has not: a
// list refilled or a page shown would take the reader away from where the keys are. The cell is told
// here instead, only while the table has the keys, and its texts first: a cell changed out of sight
// is then not heard by its old ones.
void KeyboardTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) {
        return;
    }
    announceCell(current.row(), current.column(), kAllTold);
    if (QAccessibleInterface* cell = cellAt(current.row(), current.column())) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

KeyboardTableView::Told KeyboardTableView::toldFor(const QList<int>& roles) {
    if (roles.isEmpty()) {
        return kAllTold;
    }
    const auto any = [&roles](std::initializer_list<int> these) {
        return std::any_of(these.begin(), these.end(), [&roles](int role) { return roles.contains(role); });
    };
    return {any({Qt::DisplayRole, Qt::EditRole, Qt::AccessibleTextRole}),
            any({Qt::AccessibleDescriptionRole, Qt::ToolTipRole}), any({Qt::CheckStateRole})};
}

void KeyboardTableView::announceCell(int row, int column, Told told) {
    QAccessibleInterface* cell = cellAt(row, column);
    if (!cell) {
        return;
    }
    if (told.name) {
        QAccessibleEvent named(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    if (told.description) {
        QAccessibleEvent described(cell, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (told.checked && cell->state().checkable) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent checked(cell, changed);
        QAccessible::updateAccessibility(&checked);
    }
}

// Qt tells a reader of no changed cell, and a reader keeps a cell's texts as it first heard them.
void KeyboardTableView::announceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        Told told) {
    if (!told.name && !told.description && !told.checked) {
        return;
    }
    // Only the rows in sight and the current cell: a whole table changed at once would make an
    // object of every cell. A cell out of sight is told when it becomes current.
    const int topShown = rowAt(0);
    const int bottomShown = rowAt(viewport()->height() - 1);
    const int first = std::max(topLeft.row(), topShown);
    const int last =
        std::min(bottomRight.row(), bottomShown < 0 ? model()->rowCount(rootIndex()) - 1 : bottomShown);
    const bool inSight = topShown >= 0 && isVisible();
    for (int row = first; inSight && row <= last; ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            announceCell(row, column, told);
        }
    }
    const QModelIndex current = currentIndex();
    const bool currentChanged = current.isValid() && current.row() >= topLeft.row() &&
                                current.row() <= bottomRight.row() && current.column() >= topLeft.column() &&
                                current.column() <= bottomRight.column();
    if (currentChanged && !(inSight && current.row() >= first && current.row() <= last)) {
        announceCell(current.row(), current.column(), told);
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
    // From a cell being edited too: its editor passes on the keys it has no use for, and the move
    // commits it.
    if (selectionBehavior() != SelectRows || !model() || !selectionModel() ||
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
