/*
 * Shows the invoices that carry TORG-12 data in a searchable, sortable table and keeps it in step
 * with the store. There are two ways to update it: refresh filters and sorts all invoices and then
 * restores the selection, while follow puts only the touched ones in place. Both apply the same
 * filter and the same comparator, so they must be changed together. The search text, sort column
 * and direction are the state they share, read anew on each pass.
 */
#include "app/waybills/WaybillsViewController.h"

#include "kit/ChangeFollower.h"
#include "kit/ListScreen.h"
#include "app/invoices/InvoicePlacement.h"
#include "app/waybills/WaybillListModel.h"
#include "app/waybills/WaybillListOrder.h"
#include "app/waybills/WaybillListTexts.h"
#include "model/Notifications.h"
#include "model/Store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// More touched invoices than this are shown by making every row anew.
constexpr qsizetype kMostPlacedOneByOne = 200;

} // namespace

// The order of building matters: the menu is attached to the table, so the table comes first, and
// the follower is made last because its callbacks use the table, the search field and the empty
// label.
WaybillsViewController::WaybillsViewController(Navigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_model(new WaybillListModel(this)) {
    auto* page = new QVBoxLayout;
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(8);
    page->addWidget(buildTopRow());
    buildTable();
    page->addWidget(m_table, 1);

    m_emptyLabel = ListScreen::overlayMessage(this, page);
    m_emptyLabel->setWordWrap(true);

    buildMenu();
    // A hidden list waits: showing it again recomputes it once when the data changed meanwhile.
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
}

QWidget* WaybillsViewController::buildTopRow() {
    auto* title = new QLabel(QStringLiteral("Товарные накладные (ТОРГ-12)"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_searchField =
        ListScreen::searchField(QStringLiteral("Поиск по номеру, счёту, контрагенту, платежке"), 260);
    connect(m_searchField, &QLineEdit::textChanged, this, &WaybillsViewController::refresh);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(m_searchField);
    return row;
}

void WaybillsViewController::buildTable() {
    m_table = ListScreen::sortableTable(m_model, QStringLiteral("Накладные"));
    ListTable::installWidths(m_table, kWidthKeyPrefix, ListScreen::widths(WaybillListModel::columns()));
    QHeaderView* header = m_table->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &WaybillsViewController::headerClicked);
    // The slot ignores the clicked index and edits whatever selected() returns.
    connect(m_table, &QTableView::doubleClicked, this, &WaybillsViewController::editSelected);
}

const QList<Invoice>& WaybillsViewController::rows() const {
    return m_model->rows();
}

// The query must already be in lower case, as both callers make it, because only the invoice's
// texts are lowered here. The payment text is built last, when nothing else matched. It is
// searched as shown, so "5 от 3" finds "№ 5 от 3.02.2026".
bool WaybillsViewController::matches(const Invoice& invoice, const QString& query) const {
    if (WaybillListTexts::wNumber(invoice).toLower().contains(query) ||
        invoice.number.toLower().contains(query)) {
        return true;
    }
    if (const Counterparty* counterparty =
            invoice.counterpartyId ? Store::shared()->findCounterparty(*invoice.counterpartyId) : nullptr) {
        if (counterparty->name.toLower().contains(query)) {
            return true;
        }
    }
    return WaybillListTexts::payText(invoice).toLower().contains(query);
}

void WaybillsViewController::refresh() {
    // From here on the list is built from the store's present data, so the follower is told that
    // it has caught up.
    m_follower->caughtUp();
    const AppData& data = Store::shared()->data();
    const QString query = m_searchField->text().toLower();
    QList<Invoice> listed;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.torg12 && (query.isEmpty() || matches(invoice, query))) {
            listed.append(invoice);
        }
    }
    WaybillListOrder::sortRows(listed, InvoiceListOrder::namesOf(data),
                               WaybillListModel::Column(sortColumn()), m_sortAscending);

    // Selected and current rows are remembered by id before setRows, because the same row number
    // may mean another invoice afterwards.
    QSet<QUuid> keep;
    for (int row : selectedRows()) {
        keep.insert(rows()[row].id);
    }
    std::optional<QUuid> current;
    if (const QModelIndex index = m_table->currentIndex(); index.isValid() && index.row() < rows().size()) {
        current = rows()[index.row()].id;
    }
    m_model->setRows(listed, data);
    ListTable::widenToShow(m_table, WaybillListModel::Sum, m_model->widestSum());
    QItemSelection selection;
    for (int row = 0; row < listed.size(); ++row) {
        if (keep.contains(listed[row].id)) {
            // The range spans all columns, the filler included, so that selected() finds the whole
            // row selected.
            selection.select(m_model->index(row, 0), m_model->index(row, WaybillListModel::ColumnCount - 1));
        }
        if (current == listed[row].id) {
            // NoUpdate moves the current index without touching the selection, which is set in one
            // step after the loop.
            m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    // ClearAndSelect replaces the old selection as a whole; invoices that are no longer listed
    // simply drop out of it.
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);

    updateEmptyLabel();
    // setSortIndicator emits sortIndicatorChanged; the blocker keeps listeners from taking this
    // update for a user's choice.
    const QSignalBlocker blocker(m_table->horizontalHeader());
    m_table->horizontalHeader()->setSortIndicator(sortColumn(),
                                                  m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// An empty list has two meanings: waybills exist but the search hides them, or there are none at
// all and the text explains how to make one.
void WaybillsViewController::updateEmptyLabel() {
    const bool empty = rows().isEmpty();
    m_emptyLabel->setVisible(empty);
    if (!empty) {
        return;
    }
    const QList<Invoice>& invoices = Store::shared()->data().invoices;
    const bool anyWaybill = std::any_of(invoices.cbegin(), invoices.cend(),
                                        [](const Invoice& invoice) { return invoice.torg12; });
    m_emptyLabel->setText(anyWaybill ? QStringLiteral("Ничего не найдено")
                                     : QStringLiteral("Накладных пока нет — сформируйте их в счетах (правый "
                                                      "клик или клавиша меню → «Товарная накладная "
                                                      "(ТОРГ-12)»)"));
}

void WaybillsViewController::follow(const StoreChange& change) {
    const AppData& data = Store::shared()->data();
    if (change.invoices.replaced || change.counterparties.replaced) {
        refresh();
        return;
    }
    // takeNames is called for its effect as well as its result: it renews the cached names that
    // the cells and the placing below rely on. It runs only when settings or counterparties
    // changed, and an unchanged currency lets the method go on.
    if ((change.settings || !change.counterparties.isEmpty()) && !m_model->takeNames(data)) {
        refresh(); // another currency: every sum reads differently
        return;
    }
    QList<QUuid> ids = change.invoices.touched();
    // A renamed counterparty changes no invoice, yet its rows show another name and may belong
    // elsewhere in the order, so its waybills are added. An invoice that was also touched itself
    // counts twice towards the limit below.
    if (!change.counterparties.isEmpty()) {
        ids += InvoicePlacement::ofCounterparties(
            data, change.counterparties.touched(),
            [](const Invoice& invoice) { return invoice.torg12.has_value(); });
    }
    if (ids.isEmpty()) {
        return;
    }
    // 200 ids are still placed one by one; 201 lead to a full refresh.
    if (ids.size() > kMostPlacedOneByOne) {
        refresh();
        return;
    }
    placeInvoices(std::move(ids));
    // Done after the placing, since a changed invoice may now have the largest total.
    ListTable::widenToShow(m_table, WaybillListModel::Sum, m_model->widestSum());
    updateEmptyLabel();
}

// The filter and comparator match those of refresh, so a row lands where a full sort would rank
// it. Names come from the model's cache, which follow has already renewed if counterparties
// changed; an unknown one sorts as an empty string.
void WaybillsViewController::placeInvoices(QList<QUuid> ids) {
    const QString query = m_searchField->text().toLower();
    const auto column = WaybillListModel::Column(sortColumn());
    const InvoiceListOrder::NameOf nameOf = [this](const std::optional<QUuid>& id) {
        return m_model->counterpartyName(id).value_or(QString());
    };
    InvoicePlacement::place(
        *m_model, *Store::shared(), std::move(ids),
        [&](const Invoice& invoice) {
            return invoice.torg12 && (query.isEmpty() || matches(invoice, query));
        },
        [&](const Invoice& a, const Invoice& b) { return WaybillListOrder::compare(a, b, column, nameOf); },
        m_sortAscending);
}

void WaybillsViewController::headerClicked(int column) {
    // Also turns away a negative section, which would otherwise be read as "no column chosen".
    if (column < 0 || column >= WaybillListModel::Spacer) {
        return;
    }
    // The first order (none chosen) is by date, newest first: a first click on "Дата" keeps it.
    ListScreen::sortClicked(column, WaybillListModel::Date, m_sortColumn, m_sortAscending);
    refresh();
}

// Dropping indices past the end lets callers index rows() without a check of their own.
QList<int> WaybillsViewController::selectedRows() const {
    QList<int> selected = ListTable::selectedRows(m_table);
    selected.removeIf([this](int row) { return row >= rows().size(); });
    return selected;
}

// The current row can be unselected, so it is used only when it is part of the selection;
// otherwise the first selected row is taken. With rows 2 and 4 selected, current row 4 gives 4 and
// current row 3 gives 2. The result is a copy, so later changes to the list do not affect it.
std::optional<Invoice> WaybillsViewController::selected() const {
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid() && current.row() < rows().size() &&
        m_table->selectionModel()->isRowSelected(current.row(), {})) {
        return rows()[current.row()];
    }
    const QList<int> selectedList = selectedRows();
    if (!selectedList.isEmpty()) {
        return rows()[selectedList.first()];
    }
    return std::nullopt;
}

// Replaces the -1 of "none chosen" with the date column, so that sorting and the header's
// indicator always get a real column.
int WaybillsViewController::sortColumn() const {
    return m_sortColumn < 0 ? WaybillListModel::Date : m_sortColumn;
}
