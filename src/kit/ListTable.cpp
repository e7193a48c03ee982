/*
 * Prepares table views as lists and ties their column widths to the preferences. Stored widths are
 * applied first, and only then does a resize handler start writing changes back. Widening a column
 * to its text passes through the same resize signal, so a flag shared by the tables tells that
 * handler to ignore it. Selections are turned into plain row numbers and back, with ranges in
 * between.
 */
#include "kit/ListTable.h"

#include "kit/KeyboardTableView.h"
#include "model/UserDefaults.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace ListTable {

namespace {

// A stored width must be greater than this to be used; exactly 40 gives the default.
constexpr double kMinStoredWidth = 40;

// Set while a column is widened to its contents: that width is not the user's to remember.
bool widening = false;

QString key(const QString& prefix, const QString& id) {
    return prefix + id;
}

} // namespace

void setUp(QTableView* table) {
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The cast gives null for any other table, which keeps its usual keyboard behaviour.
    if (auto* keyboard = qobject_cast<KeyboardTableView*>(table)) {
        keyboard->setActsAsList(true);
    }
}

// The view's own sorting stays off: the header reports clicks and shows the indicator, while
// ordering the rows is left to whoever listens to it.
void makeSortable(QTableView* table) {
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
}

QMenu* contextMenu(QTableView* table, QWidget* owner, const QList<MenuEntry>& entries,
                   std::function<void()> beforeShow) {
    auto* menu = new QMenu(owner);
    for (const MenuEntry& entry : entries) {
        // With `owner` as the context, a command is no longer called once the owner is destroyed.
        QObject::connect(menu->addAction(entry.title), &QAction::triggered, owner, entry.command);
    }
    QObject::connect(menu, &QMenu::aboutToShow, owner, std::move(beforeShow));
    // A scroll area reports this position in its viewport's coordinates, so mapping it from the
    // table itself would shift the menu by the header's height.
    QObject::connect(table, &QWidget::customContextMenuRequested, menu,
                     [table, menu](const QPoint& at) { menu->popup(table->viewport()->mapToGlobal(at)); });
    return menu;
}

double storedWidth(const QString& prefix, const QString& id) {
    return UserDefaults::open()->value(key(prefix, id), 0.0).toDouble();
}

// Columns are matched to the model by position, so the list must follow the model's order. The
// spacer is passed over both when reading and when writing.
void installWidths(QTableView* table, const QString& prefix, const QList<ListColumn>& columns) {
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(1);
    for (int column = 0; column < columns.size(); ++column) {
        const ListColumn& c = columns.at(column);
        if (c.id == kSpacer) {
            continue;
        }
        const double stored = storedWidth(prefix, c.id);
        // An absent width reads as 0 and so takes the default. A column dragged to 30 is stored as
        // 30 but opens at its default next time.
        table->setColumnWidth(column, stored > kMinStoredWidth ? int(stored) : c.defaultWidth);
    }
    // Connected after the loop above, so applying the widths does not write the defaults into the
    // preferences.
    QObject::connect(
        header, &QHeaderView::sectionResized, table, [prefix, columns](int column, int, int width) {
            if (widening || column < 0 || column >= columns.size() || columns.at(column).id == kSpacer) {
                return;
            }
            UserDefaults::open()->setValue(key(prefix, columns.at(column).id), double(width));
        });
}

void widenToShow(QTableView* table, int column, const QString& text) {
    // A cell's text stands inside the focus frame's margin and one pixel more on either side.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    // A text of 80 pixels with a style margin of 2 has margin 3 and needs 80 + 6 + 2 = 88.
    const int needed = table->fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
    if (table->columnWidth(column) >= needed) {
        return;
    }
    // The header emits sectionResized inside setColumnWidth, so the flag needs to be set only
    // around this call.
    widening = true;
    table->setColumnWidth(column, needed);
    widening = false;
}

// The model must be set before this call, as the connections are made to it. Columns only grow:
// removing the row with the longest text leaves the width as it is.
void keepWhole(QTableView* table, const QList<int>& columns) {
    const auto fitRows = [table, columns](int first, int last) {
        const QAbstractItemModel* model = table->model();
        const QFontMetrics metrics = table->fontMetrics();
        for (int column : columns) {
            QString widest;
            // Starting below zero lets the first row set the widest text even when its width is 0.
            // In an empty model `last` is -1 and no cell is read.
            int widestWidth = -1;
            for (int row = first; row <= last; ++row) {
                const QString text = model->index(row, column).data().toString();
                if (const int width = metrics.horizontalAdvance(text); width > widestWidth) {
                    widest = text;
                    widestWidth = width;
                }
            }
            widenToShow(table, column, widest);
        }
    };
    QAbstractItemModel* model = table->model();
    fitRows(0, model->rowCount() - 1);
    QObject::connect(model, &QAbstractItemModel::modelReset, table,
                     [model, fitRows] { fitRows(0, model->rowCount() - 1); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, table,
                     [fitRows](const QModelIndex&, int first, int last) { fitRows(first, last); });
    QObject::connect(
        model, &QAbstractItemModel::dataChanged, table,
        [fitRows](const QModelIndex& from, const QModelIndex& to) { fitRows(from.row(), to.row()); });
}

QList<int> selectedRows(const QTableView* table) {
    QList<int> rows;
    if (!table->selectionModel()) {
        return rows;
    }
    // From the ranges: QItemSelectionModel::selectedRows() tests every row against every range.
    for (const QItemSelectionRange& range : table->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.append(row);
        }
    }
    // Ranges can come in any order and share rows when they cover different columns. Sorting puts
    // equal rows side by side, which std::unique needs: ranges 4–5 and 1–1 give 1, 4, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void selectRows(QTableView* table, const QList<int>& rows, int current) {
    QItemSelectionModel* selection = table->selectionModel();
    QAbstractItemModel* model = table->model();
    if (!selection || !model) {
        return;
    }
    // One range per run of adjacent rows, so a large selection stays a few ranges.
    QItemSelection chosen;
    const int lastColumn = model->columnCount() - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        // Rows 2, 3, 4, 7 give two ranges, 2–4 and 7–7; `end` stops one past the run.
        while (end < rows.size() && rows.at(end) == rows.at(end - 1) + 1) {
            ++end;
        }
        chosen.append(
            QItemSelectionRange(model->index(rows.at(i), 0), model->index(rows.at(end - 1), lastColumn)));
        i = end;
    }
    // NoUpdate moves the current row without touching the selection, which the next call replaces
    // as a whole. With no rows given, that call clears it.
    if (current >= 0) {
        selection->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
    }
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
}

} // namespace ListTable
