/*
 * Runs the invoice screen: its filters, table, footer and their upkeep. The store's invoices are
 * narrowed in two stages: refresh() puts those that pass the filters other than the search into
 * m_candidates, and the ones among them that match the search become the model's rows. Typing and
 * sorting therefore work on the candidates without filtering again. Changes of the store reach
 * follow(), which places the touched invoices one by one in both stages, or calls refresh() when a
 * change reaches further. Both stages must use the same order() and filters, or later searches
 * would show different rows.
 */
#include "app/invoices/InvoicesViewController.h"

#include "app/invoices/InvoiceListFilter.h"
#include "app/invoices/InvoiceListFooterView.h"
#include "app/invoices/InvoiceListModel.h"
#include "app/invoices/InvoiceListOrder.h"
#include "app/invoices/InvoiceListTexts.h"
#include "app/invoices/InvoicePlacement.h"
#include "app/invoices/InvoiceStatusDelegate.h"
#include "kit/ChangeFollower.h"
#include "kit/CommandRowLayout.h"
#include "kit/ListScreen.h"
#include "kit/PopoverDatePicker.h"
#include "model/DisplayText.h"
#include "model/Notifications.h"
#include "model/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The store's data; an empty database before any store exists (a shell without data).
const AppData& storeData() {
    // Static, so the reference returned stays valid when there is no store.
    static const AppData empty;
    const Store* store = Store::shared();
    return store ? store->data() : empty;
}

// The chosen item's id, or none for the item that stands for all: that one carries a string, so
// the type of its data tells them apart. An empty pop-up gives none too.
std::optional<QUuid> chosenId(const QComboBox* popUp) {
    const QVariant value = popUp->currentData();
    if (value.typeId() == QMetaType::QUuid) {
        return value.toUuid();
    }
    return std::nullopt;
}

// Refills a filter pop-up; `keep` is selected again when it is still offered, else the first item.
void fill(QComboBox* popUp, const QList<InvoiceListFilter::Choice>& choices,
          const std::optional<QUuid>& keep) {
    // Clearing and refilling would otherwise announce passing choices that nobody made.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    int selected = 0;
    for (const InvoiceListFilter::Choice& choice : choices) {
        if (choice.id) {
            if (keep == choice.id && selected == 0) {
                // count() before the item is added is the index it will get: with two items
                // already in, the kept one becomes index 2.
                selected = popUp->count();
            }
            popUp->addItem(choice.title, QVariant::fromValue(*choice.id));
        } else {
            // A string instead of an id marks the item without a filter; chosenId() and showAct()
            // rely on the difference in type.
            popUp->addItem(choice.title, QStringLiteral("all"));
        }
    }
    popUp->setCurrentIndex(selected);
}

QDateTime startOfThisYear() {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), 1, 1).startOfDay();
}

// More touched invoices than this are shown by making every row anew.
constexpr qsizetype kMostPlacedOneByOne = 200;

QPushButton* button(const QString& title) {
    auto* made = new QPushButton(title);
    made->setAutoDefault(false);
    return made;
}

} // namespace

// The order of building matters: the footer and the menu need the table, and the rows are not made
// here. The follower comes last, and since refresh() uses it, nothing before that point may call
// refresh().
InvoicesViewController::InvoicesViewController(Navigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_model(new InvoiceListModel(this)) {
    auto* page = new QVBoxLayout;
    page->setSpacing(8);
    page->setContentsMargins(12, 12, 12, 12);
    page->addWidget(buildToolbar());
    page->addWidget(buildFilterRow());
    buildTable();
    page->addWidget(m_table, 1);
    m_footer = new InvoiceListFooterView(m_table);
    page->addWidget(m_footer);

    // The message lies centred over the whole screen, above the page.
    m_emptyLabel = ListScreen::overlayMessage(this, page);
    m_emptyLabel->setText(QStringLiteral("Счетов пока нет — создайте первый"));

    buildMenu();
    connect(m_model, &InvoiceListModel::statusChosen, this, &InvoicesViewController::statusChosen);
    // A hidden list waits: showing it again recomputes it once when the data changed meanwhile.
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
}

QWidget* InvoicesViewController::buildToolbar() {
    QPushButton* newButton = button(QStringLiteral("Новый счёт"));
    connect(newButton, &QPushButton::clicked, this, &InvoicesViewController::newInvoice);
    QPushButton* actButton = button(QStringLiteral("Акт сверки…"));
    connect(actButton, &QPushButton::clicked, this, &InvoicesViewController::showAct);

    m_searchField = ListScreen::searchField(QStringLiteral("Поиск по номеру, контрагенту, примечанию"), 200);
    connect(m_searchField, &QLineEdit::textEdited, this, &InvoicesViewController::searchEdited);

    m_orgFilter = new QComboBox;
    m_orgFilter->setAccessibleName(QStringLiteral("Организация"));
    m_orgFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Filled before the signal is connected, while the table does not exist yet.
    rebuildOrgFilter();
    connect(m_orgFilter, &QComboBox::activated, this, &InvoicesViewController::refresh);

    auto* row = new QWidget;
    auto* layout = new CommandRowLayout(row);
    layout->addLeading(newButton);
    layout->addLeading(actButton);
    layout->addLeading(m_orgFilter);
    layout->addTrailing(m_searchField);
    return row;
}

QWidget* InvoicesViewController::buildFilterRow() {
    m_periodCheck = new QCheckBox(QStringLiteral("Период"));
    // clicked, unlike toggled, is not sent by setChecked(), so resetFilters() can clear the box
    // without a refresh of its own.
    connect(m_periodCheck, &QCheckBox::clicked, this, &InvoicesViewController::periodToggled);

    m_dateFrom = new PopoverDatePicker;
    // The period starts out as this year up to today, but it limits nothing until the box is
    // ticked.
    m_dateFrom->setDateValue(startOfThisYear());
    m_dateTo = new PopoverDatePicker;
    m_dateTo->setDateValue(QDate::currentDate().startOfDay());
    auto* fromLabel = new QLabel(QStringLiteral("с"));
    auto* toLabel = new QLabel(QStringLiteral("по"));
    fromLabel->setBuddy(m_dateFrom);
    toLabel->setBuddy(m_dateTo);
    m_dateFrom->setAccessibleName(QStringLiteral("Период с"));
    m_dateTo->setAccessibleName(QStringLiteral("Период по"));
    for (PopoverDatePicker* picker : {m_dateFrom, m_dateTo}) {
        // The pickers can be used only while the period box is ticked; periodToggled() and
        // resetFilters() keep this up.
        picker->setEnabled(false);
        connect(picker, &PopoverDatePicker::dateEdited, this, &InvoicesViewController::refresh);
    }

    m_overdueCheck = new QCheckBox(QStringLiteral("Просроченные"));
    connect(m_overdueCheck, &QCheckBox::clicked, this, &InvoicesViewController::refresh);

    m_cpFilter = new QComboBox;
    m_cpFilter->setMinimumWidth(220);
    auto* cpLabel = new QLabel(QStringLiteral("Контрагент"));
    cpLabel->setBuddy(m_cpFilter);
    m_cpFilter->setAccessibleName(cpLabel->text());
    rebuildCpFilter();
    connect(m_cpFilter, &QComboBox::activated, this, &InvoicesViewController::refresh);

    QPushButton* reset = button(QStringLiteral("Сбросить"));
    connect(reset, &QPushButton::clicked, this, &InvoicesViewController::resetFilters);

    auto* row = new QWidget;
    auto* layout = new CommandRowLayout(row);
    for (QWidget* leading : std::initializer_list<QWidget*>{m_periodCheck, fromLabel, m_dateFrom, toLabel,
                                                            m_dateTo, m_overdueCheck}) {
        layout->addLeading(leading);
    }
    for (QWidget* trailing : std::initializer_list<QWidget*>{cpLabel, m_cpFilter, reset}) {
        layout->addTrailing(trailing);
    }
    return row;
}

// Sets up the table with its delegate, widths and signals. A click on a status cell edits it,
// while a double click on any other cell opens the invoice.
void InvoicesViewController::buildTable() {
    m_table = ListScreen::sortableTable(m_model, QStringLiteral("Счета"));
    // The view does not take ownership of a delegate, so the table is made its parent to delete
    // it.
    m_table->setItemDelegateForColumn(InvoiceListModel::Status, new InvoiceStatusDelegate(m_table));

    QList<ListColumn> widths = ListScreen::widths(InvoiceListModel::columns());
    // Wide enough for the longest status beside the pop-up's arrow in the desktop's font.
    widths[InvoiceListModel::Status].defaultWidth =
        std::max(widths[InvoiceListModel::Status].defaultWidth,
                 m_table->fontMetrics().horizontalAdvance(toText(InvoiceStatus::PartiallyPaid)) + 48);
    ListTable::installWidths(m_table, kWidthKeyPrefix, widths);
    QHeaderView* header = m_table->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &InvoicesViewController::headerClicked);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The first click of a double click on a status cell has already opened its pop-up, so the
        // invoice is not opened as well.
        if (index.column() != InvoiceListModel::Status) {
            openSelected();
        }
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == InvoiceListModel::Status) {
            m_table->edit(index);
        }
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &InvoicesViewController::updateFooter);
    // The rows laid out at once after a new order or a search, instead of from a timer that would
    // paint the rows a second time after the paint the change itself asks for.
    connect(m_model, &QAbstractItemModel::layoutChanged, m_table, [this] { m_table->doItemsLayout(); });
    // The keys are caught before the table sees them, since it would use Space and Alt+Down for
    // selecting and moving.
    m_table->installEventFilter(this);
}

// Space, F2 and Alt+Down on the status cell open its pop-up, as a click does.
bool InvoicesViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_table || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys may carry the keypad modifier, on macOS and from the number pad; without this,
    // Alt+Down would not match there.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool opens =
        (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Space || key->key() == Qt::Key_F2)) ||
        (modifiers == Qt::AltModifier && key->key() == Qt::Key_Down);
    const QModelIndex current = m_table->currentIndex();
    // While the cell's pop-up is open it has an index widget, and the key is left to the usual
    // handling instead of starting a second edit.
    if (!opens || !current.isValid() || current.column() != InvoiceListModel::Status ||
        m_table->indexWidget(current)) {
        return QWidget::eventFilter(watched, event);
    }
    m_table->edit(current);
    // Marks the key as handled, so the table does not act on it too.
    return true;
}

void InvoicesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Overdue dates and the overdue filter count from today: rows made on another day are made anew.
    // (Missed changes were caught up by the follower before this.)
    if (m_builtOn != QDate::currentDate()) {
        refresh();
    }
}

const QList<InvoiceListRow>& InvoicesViewController::rows() const {
    return m_model->rows();
}

// Refills the organisations, keeping the choice. The very first time there is no choice to keep,
// so the default organisation is chosen; afterwards the user's choice stands, even if it is the
// item for all.
void InvoicesViewController::rebuildOrgFilter() {
    const AppData& data = storeData();
    std::optional<QUuid> keep = chosenId(m_orgFilter);
    if (!m_filterInitialized) {
        m_filterInitialized = true;
        keep = data.defaultOrganizationId;
    }
    fill(m_orgFilter, InvoiceListFilter::organizationChoices(data), keep);
}

// Refills the counterparties, keeping the choice unless the flag is down. It is down at the first
// filling and when showCounterparty() lowers it to drop the earlier choice.
void InvoicesViewController::rebuildCpFilter() {
    std::optional<QUuid> keep = chosenId(m_cpFilter);
    if (!m_cpFilterInitialized) {
        m_cpFilterInitialized = true;
        keep.reset();
    }
    fill(m_cpFilter, InvoiceListFilter::counterpartyChoices(storeData()), keep);
}

// Reads the filters from the widgets anew at each call, so there is no second copy of them to keep
// in step.
InvoiceListFilter::Conditions InvoicesViewController::conditions() const {
    InvoiceListFilter::Conditions conditions;
    conditions.overdueOnly = m_overdueCheck->isChecked();
    conditions.organizationId = chosenId(m_orgFilter);
    conditions.counterpartyId = chosenId(m_cpFilter);
    // Without the tick the dates in the pickers are ignored, though they stay there for the next
    // time.
    if (m_periodCheck->isChecked()) {
        conditions.period =
            InvoiceListFilter::Period{m_dateFrom->dateValue().date(), m_dateTo->dateValue().date()};
    }
    // The texts searched are stored lower-cased, so the search has to be lower-cased as well.
    conditions.search = m_searchField->text().toLower();
    return conditions;
}

// Makes the candidates and the rows anew from the store and the filters. The selection is
// remembered by id before the rows go and put back afterwards, because row numbers do not survive
// the rebuilding.
void InvoicesViewController::refresh() {
    // The rebuilding below takes in whatever changed while the list was hidden, so the follower
    // need not ask for it again.
    m_follower->caughtUp();
    m_builtOn = QDate::currentDate();
    QSet<QUuid> selectedIds;
    for (int row : selectedRows()) {
        selectedIds.insert(rows()[row].id);
    }
    // Before the conditions are read: a chosen organisation or counterparty that is gone falls
    // back to the first item, and the filter must see that.
    rebuildOrgFilter();
    rebuildCpFilter();

    const AppData& data = storeData();
    InvoiceListFilter::Conditions conditions = this->conditions();
    // The search is taken out, so that the candidates include invoices it hides; rowsMatching()
    // applies it afterwards.
    const QString search = std::exchange(conditions.search, QString());
    const InvoiceListFilter::Matcher passes(data, conditions);
    m_candidates.reset(data, passes, InvoiceListOrder::namesOf(data), order());
    // In stored order, as the invoices lie in one array.
    QList<const Invoice*> candidates;
    candidates.reserve(m_candidates.all().size());
    for (const InvoiceListCandidates::Candidate& candidate : m_candidates.all()) {
        // Pointers into the store's array, used only within this call; a change of the store could
        // move the invoices.
        candidates.append(&data.invoices[candidate.storedAt]);
    }
    std::sort(candidates.begin(), candidates.end());
    // The rows get the same moment that the filter used, so a refresh around midnight does not
    // judge overdue invoices by two different days.
    m_model->setRows(m_candidates.rowsMatching(search), data, conditions.now);
    // Every candidate, so that no search among them needs a wider column.
    showAmountsWhole(candidates);
    updateEmptyLabel();
    showSortIndicator();

    if (!selectedIds.isEmpty()) {
        QItemSelection selection;
        int first = -1;
        // Selected invoices that the filters now hide are not found here and drop out of the
        // selection.
        for (int row = 0; row < rows().size(); ++row) {
            if (selectedIds.contains(rows()[row].id)) {
                selection.select(m_model->index(row, 0),
                                 m_model->index(row, InvoiceListModel::ColumnCount - 1));
                // Keeps the topmost of the selected rows: for rows 3 and 6, first becomes 3 and
                // stays 3.
                first = first < 0 ? row : first;
            }
        }
        if (first >= 0) {
            m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            // NoUpdate moves only the current cell; selecting with it would reduce several
            // selected rows to one.
            m_table->selectionModel()->setCurrentIndex(m_model->index(first, 0),
                                                       QItemSelectionModel::NoUpdate);
            m_table->scrollTo(m_model->index(first, 0));
        }
    }
    // Needed even when no selection was put back, since the footer also shows the count and total
    // of the whole list.
    updateFooter();
}

// The header's signals are held back, so that showing the order is not taken for a request to
// sort.
void InvoicesViewController::showSortIndicator() {
    const QSignalBlocker blocker(m_table->horizontalHeader());
    m_table->horizontalHeader()->setSortIndicator(sortColumn(),
                                                  m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

InvoiceListCandidates::Order InvoicesViewController::order() const {
    return {InvoiceListModel::Column(sortColumn()), m_sortAscending};
}

// Sorts the candidates and gives the model the matching ones in the new order. The filters are not
// applied again, as the order does not change which invoices pass.
void InvoicesViewController::sortCandidates() {
    m_candidates.sort(Store::shared(), order());
    m_model->reorder(m_candidates.rowsMatching(m_searchField->text().toLower()));
    showSortIndicator();
    const QModelIndex current = m_table->currentIndex();
    // The view follows the current row only if it is selected; otherwise the scroll position is
    // left alone.
    if (current.isValid() && m_table->selectionModel()->isRowSelected(current.row())) {
        m_table->scrollTo(current);
    }
    updateFooter();
}

void InvoicesViewController::updateEmptyLabel() {
    const bool empty = rows().isEmpty();
    m_emptyLabel->setVisible(empty);
    if (empty) {
        // An empty store invites the user to create the first invoice; a store with invoices means
        // the filters or the search hide them all.
        m_emptyLabel->setText(storeData().invoices.isEmpty()
                                  ? QStringLiteral("Счетов пока нет — создайте первый")
                                  : QStringLiteral("Ничего не найдено — ослабьте фильтры"));
    }
}

// Brings the list up to date with one change of the store. The cases that affect the whole list
// come first and end in refresh(); after them only the touched invoices are placed. takeNames()
// must run before the placing, which sorts by the names the model holds.
void InvoicesViewController::follow(const StoreChange& change) {
    const AppData& data = storeData();
    // The organisations decide the filter's choices and which invoices the default one owns.
    if (change.invoices.replaced || change.counterparties.replaced || !change.organizations.isEmpty()) {
        refresh();
        return;
    }
    if ((change.settings || !change.counterparties.isEmpty()) && !m_model->takeNames(data)) {
        refresh(); // another currency or payment term: every row reads differently
        return;
    }
    QList<QUuid> ids = change.invoices.touched();
    // All invoices of a touched counterparty are taken, listed or not: a new name can change
    // whether one matches the search and where it stands.
    if (!change.counterparties.isEmpty()) {
        ids += InvoicePlacement::ofCounterparties(data, change.counterparties.touched(),
                                                  [](const Invoice&) { return true; });
    }
    // Placing costs work per invoice, so a large change such as 500 invoices is cheaper as one
    // rebuilding. An invoice that was changed and also belongs to a touched counterparty is
    // counted twice.
    if (ids.size() > kMostPlacedOneByOne) {
        refresh();
        return;
    }
    // Must come before the rows are placed, because referencesMayDiffer() compares the store with
    // the counterparties the rows still show.
    if (referencesMayDiffer(change)) {
        const std::optional<QUuid> chosen = chosenId(m_cpFilter);
        rebuildCpFilter();
        if (chosenId(m_cpFilter) != chosen) {
            refresh(); // the chosen counterparty is no longer offered: the filter now lists all
            return;
        }
    }
    if (ids.isEmpty()) {
        return;
    }
    placeCandidates(ids);
    QList<const Invoice*> touched;
    for (const QUuid& id : ids) {
        // Removed invoices are no longer found and need no width; they stay in ids, so that their
        // rows are taken out.
        if (const Invoice* invoice = Store::shared()->findInvoice(id)) {
            touched.append(invoice);
        }
    }
    showAmountsWhole(touched);
    // ids is moved from here, so the candidates are placed before it and nothing below may use it.
    placeInvoices(std::move(ids));
    updateEmptyLabel();
    updateFooter();
}

// Tells whether the set of counterparties in use may have changed, so that their filter has to be
// refilled. Added and removed invoices count at once; a changed one counts only if its
// counterparty differs from the one in its row.
bool InvoicesViewController::referencesMayDiffer(const StoreChange& change) const {
    if (!change.counterparties.isEmpty() || !change.invoices.added.isEmpty() ||
        !change.invoices.removed.isEmpty()) {
        return true;
    }
    const Store* store = Store::shared();
    for (const QUuid& id : change.invoices.changed) {
        const int row = m_model->rowOf(id);
        const Invoice* stored = store->findInvoice(id);
        // Without a row the earlier counterparty is unknown, so a difference is assumed; at worst
        // the filter is refilled for nothing.
        if (row < 0 || !stored || stored->counterpartyId != rows()[row].counterpartyId) {
            return true;
        }
    }
    return false;
}

// Places the touched invoices among the rows by all the conditions, the search included. Those
// that no longer pass yield no row and leave the list.
void InvoicesViewController::placeInvoices(QList<QUuid> ids) {
    const InvoiceListFilter::Conditions conditions = this->conditions();
    const InvoiceListFilter::Matcher passes(storeData(), conditions);
    const Store& store = *Store::shared();
    const InvoiceListOrder::NameOf nameOf = [this](const std::optional<QUuid>& id) {
        return m_model->counterpartyName(id);
    };
    // Every row but those being placed shows its invoice as stored: the store's copy is the one in
    // order.
    const auto entryOf = [&](const InvoiceListRow& row) {
        const Invoice* invoice = store.findInvoice(row.id);
        // A row whose invoice has gone from the store compares as an empty entry, so a null
        // pointer is never read.
        return invoice ? InvoiceListOrder::entry(*invoice, nameOf) : InvoiceListOrder::Entry{};
    };
    m_model->placeRows(
        std::move(ids),
        [&](const QUuid& id) -> std::optional<InvoiceListRow> {
            const Invoice* invoice = store.findInvoice(id);
            if (invoice && passes(*invoice)) {
                return InvoiceListModel::makeRow(*invoice, invoice->total());
            }
            return std::nullopt;
        },
        [&, listOrder = order()](const InvoiceListRow& a, const InvoiceListRow& b) {
            // The same comparison and order as for the candidates, so a placed row ends up where a
            // sort would put it.
            return InvoiceListCandidates::before(entryOf(a), entryOf(b), listOrder, store);
        });
}

void InvoicesViewController::placeCandidates(const QList<QUuid>& ids) {
    const AppData& data = storeData();
    InvoiceListFilter::Conditions conditions = this->conditions();
    // As in refresh(), candidates do not depend on the search. If it were applied here, an invoice
    // changed during a search would be missing once the search is cleared.
    conditions.search.clear();
    const InvoiceListFilter::Matcher passes(data, conditions);
    const InvoiceListOrder::NameOf nameOf = [this](const std::optional<QUuid>& id) {
        return m_model->counterpartyName(id);
    };
    m_candidates.place(ids, *Store::shared(), passes, nameOf, order());
}

// Shows the candidates that match the typed text. Only the stored texts are searched: neither the
// filters nor the order are worked out again, which keeps typing quick.
void InvoicesViewController::searchEdited() {
    using Candidate = InvoiceListCandidates::Candidate;
    // Used up within this call: the result holds only while no text is added to the candidates.
    const InvoiceSearchTexts::Found found = m_candidates.find(m_searchField->text().toLower());
    m_model->showPart<Candidate>(
        m_candidates.all(), [](const Candidate& candidate) { return candidate.order.id; },
        [&](const Candidate& candidate) { return found(candidate.texts); },
        [](const Candidate& candidate) { return candidate.row(); });
    // The column widths need no update here, since refresh() fitted them to the candidates and not
    // just to the rows shown.
    updateEmptyLabel();
    updateFooter();
}

void InvoicesViewController::periodToggled() {
    // The pickers follow the tick before the list is refreshed, in both directions.
    m_dateFrom->setEnabled(m_periodCheck->isChecked());
    m_dateTo->setEnabled(m_periodCheck->isChecked());
    refresh();
}

// Clears the filters with a single refresh at the end: setting the widgets from code sends neither
// clicked, activated nor textEdited. The chosen organisation and the dates in the pickers stay.
void InvoicesViewController::resetFilters() {
    m_periodCheck->setChecked(false);
    m_overdueCheck->setChecked(false);
    m_dateFrom->setEnabled(false);
    m_dateTo->setEnabled(false);
    m_cpFilter->setCurrentIndex(0);
    m_searchField->clear();
    refresh();
}

// Shows one counterparty's invoices, with the other filters left in force. Lowering the flag makes
// the refill forget the earlier choice; a counterparty that is not offered therefore leaves the
// first item chosen. The refill inside refresh() then keeps what is chosen here.
void InvoicesViewController::showCounterparty(const QUuid& counterpartyId) {
    m_cpFilterInitialized = false;
    rebuildCpFilter();
    const int index = m_cpFilter->findData(QVariant::fromValue(counterpartyId));
    if (index >= 0) {
        const QSignalBlocker blocker(m_cpFilter);
        m_cpFilter->setCurrentIndex(index);
    }
    refresh();
}

void InvoicesViewController::headerClicked(int column) {
    // The spacer column has nothing to sort by, but the header has already moved its arrow to the
    // clicked section.
    if (column < 0 || column >= InvoiceListModel::Spacer) {
        showSortIndicator(); // back where the order is
        return;
    }
    ListScreen::sortClicked(column, InvoiceListModel::Date, m_sortColumn, m_sortAscending);
    sortCandidates();
}

void InvoicesViewController::statusChosen(const QUuid& invoiceId, InvoiceStatus status) {
    // Written after the pop-up has finished; the list follows the write as any change, updating and
    // placing that invoice's row.
    QTimer::singleShot(0, this, [invoiceId, status] {
        // The invoice may have been deleted between the pick and this call; checking first avoids
        // a change of the store that changes nothing.
        if (!Store::shared()->invoice(invoiceId)) {
            return;
        }
        Store::shared()->change([&](AppData& data) {
            for (Invoice& invoice : data.invoices) {
                if (invoice.id == invoiceId) {
                    invoice.status = status;
                    // An id belongs to one invoice, so the rest of the list need not be looked
                    // through.
                    break;
                }
            }
        });
    });
}

// The selected rows in ascending order. The selection model promises no order of its own, while
// exporting, deleting and selectedRow() use the one given here.
QList<int> InvoicesViewController::selectedRows() const {
    QList<int> selected;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        // Callers index rows() with the result unchecked, so a row beyond its end must not get
        // through.
        if (index.row() < rows().size()) {
            selected.append(index.row());
        }
    }
    std::sort(selected.begin(), selected.end());
    return selected;
}

// The one row a single-invoice command works on. With rows 2, 5 and 7 selected, a current row of 5
// gives 5, while a current row of 9, or none, gives 2.
std::optional<int> InvoicesViewController::selectedRow() const {
    const QList<int> selected = selectedRows();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const int current = m_table->currentIndex().row();
    return selected.contains(current) ? current : selected.first();
}

// Widens the two amount columns to fit the given invoices. Only one text per column is measured
// instead of one for each invoice.
void InvoicesViewController::showAmountsWhole(const QList<const Invoice*>& invoices) {
    // The largest amount in magnitude, its sign kept, has the widest text.
    const auto largest = [](double widest, double amount) {
        // Of 500 and -12000 the second is kept, with its minus sign, which takes up room as well.
        return std::abs(amount) > std::abs(widest) ? amount : widest;
    };
    double total = 0.0;
    double paid = 0.0;
    for (const Invoice* invoice : invoices) {
        total = largest(total, invoice->total());
        // Invoices without payments are left out of the paid column's width.
        if (!invoice->paymentList().isEmpty()) {
            paid = largest(paid, invoice->paidSum());
        }
    }
    // Measured with the currency sign, unlike the paid column, whose amounts are measured without
    // one.
    ListTable::widenToShow(m_table, InvoiceListModel::Sum,
                           InvoiceListTexts::money(total, m_model->currencySign()));
    ListTable::widenToShow(m_table, InvoiceListModel::Paid, DisplayText::fmtMoney(paid));
}

// One selected row is just the place the user is at, so the footer still sums up the whole list.
// From two rows on it shows the count and total of the selection.
void InvoicesViewController::updateFooter() {
    const QList<int> selected = selectedRows();
    if (selected.size() < 2) {
        m_footer->update(rows().size(), m_model->totalOf(), m_model->currencySign());
        return;
    }
    m_footer->update(selected.size(), m_model->totalOf(selected), m_model->currencySign());
}

int InvoicesViewController::sortColumn() const {
    // A negative column means none has been chosen yet, and the list is then ordered by date.
    return m_sortColumn < 0 ? InvoiceListModel::Date : m_sortColumn;
}
