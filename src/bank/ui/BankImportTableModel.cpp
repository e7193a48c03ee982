/*
 * Presents one tab of a shared import plan as a flat table. Each tab has its own column list, and
 * data() picks the plan row for the current tab and hands it to that tab's function, which builds
 * a Cell and lets roleOf() answer the role asked for. Invoice numbers and counterparty names come
 * from lookups copied out of the store, so they are as fresh as the last setTab() or reload(). The
 * plan is held by reference and not changed here: a click on a check box leaves as a signal, and
 * the owner reports back through rowChanged() or reload().
 */
#include "bank/ui/BankImportTableModel.h"

#include "bank/ExpensePlan.h"
#include "bank/ui/BankImportTexts.h"
#include "bank/ui/SystemColors.h"
#include "model/DisplayText.h"
#include "model/Store.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

using namespace BankStatementImport;
using Column = BankImportTableModel::Column;

namespace {

// Plain has to stay first: the cells below that give {} for their tone get the zero value, which
// is Plain.
enum class Tone { Plain, Grey, Red };

// What one cell shows.
struct Cell {
    // The fields are filled by position in the braces below, so their order matters.
    QString text;
    Tone tone = Tone::Plain;
    QString toolTip;
};

const QString kDash = QStringLiteral("—");
// The check column has no title on screen; a reader hears what the mark does.
const QString kCheckName = QStringLiteral("Записать");

// A missing number becomes a grey dash, so the cell is not blank; "17" becomes "№ 17".
Cell orderCell(const QString& number) {
    return number.isEmpty() ? Cell{kDash, Tone::Grey, {}} : Cell{QStringLiteral("№ ") + number, {}, {}};
}

Cell moneyCell(double amount) {
    return {DisplayText::fmtMoney(amount), Tone::Plain, {}};
}

// The columns both payment tabs share.
std::optional<Cell> documentCell(const BankDoc& doc, Column column) {
    switch (column) {
    case Column::Date:
        return Cell{doc.dateStr, Tone::Plain, {}};
    case Column::Order:
        return orderCell(doc.docNumber);
    case Column::Sum:
        return moneyCell(doc.amount);
    case Column::Purpose:
        return Cell{doc.purpose, Tone::Grey, doc.purpose};
    default:
        // No value means the column is not a shared one and the caller must fill it from its own
        // row.
        return std::nullopt;
    }
}

// Translates a cell into the answer for one item role; a role without an answer yields an empty
// QVariant, which leaves the view to its default.
QVariant roleOf(const Cell& cell, int role, bool centred) {
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ToolTipRole:
        return cell.toolTip.isEmpty() ? QVariant() : QVariant(cell.toolTip);
    case Qt::ForegroundRole:
        if (cell.tone == Tone::Grey) {
            // The palette is asked on every call, so the grey follows a change of theme at the
            // next repaint.
            return QBrush(QGuiApplication::palette().color(QPalette::PlaceholderText));
        }
        return cell.tone == Tone::Red ? QVariant(QBrush(SystemColors::red())) : QVariant();
    case Qt::TextAlignmentRole:
        // Qt expects the alignment as a plain number here; text that is not centred across is
        // still centred vertically.
        return int(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

// The check column has no display text: it answers with the check state, a spoken name and an
// optional tooltip.
QVariant checkData(bool checked, int role, const QString& toolTip) {
    switch (role) {
    case Qt::CheckStateRole:
        return checked ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleTextRole:
        return kCheckName;
    case Qt::ToolTipRole:
        return toolTip.isEmpty() ? QVariant() : QVariant(toolTip);
    default:
        return {};
    }
}

} // namespace

QList<BankImportTableModel::ColumnSpec> BankImportTableModel::columns(BankImportTab tab) {
    // All three tabs begin with these columns. The reconciliation tab keeps the check column too,
    // but its cells there stay empty and cannot be ticked.
    QList<ColumnSpec> list{{Column::Check, QString(), 24, true},
                           {Column::Date, QStringLiteral("Дата"), 86, true},
                           {Column::Order, QStringLiteral("Поручение"), 84, false}};
    // The same column id can carry another title on another tab: Tag is the invoice for payments,
    // the category for expenses and the recorded order number for reconciliation.
    switch (tab) {
    case BankImportTab::Payments:
        list += {{Column::Payer, QStringLiteral("Плательщик"), 210, false},
                 {Column::Sum, QStringLiteral("Сумма"), 104, true},
                 {Column::Tag, QStringLiteral("Счёт"), 74, true},
                 {Column::Why, QStringLiteral("Почему так"), 250, false},
                 {Column::Purpose, QStringLiteral("Назначение платежа"), 300, false}};
        break;
    case BankImportTab::Expenses:
        list += {{Column::Payer, QStringLiteral("Получатель"), 230, false},
                 {Column::Sum, QStringLiteral("Сумма"), 104, true},
                 {Column::Tag, QStringLiteral("Категория"), 170, false},
                 {Column::Why, QStringLiteral("Привязан к"), 150, false},
                 {Column::Purpose, QStringLiteral("Назначение платежа"), 300, false}};
        break;
    case BankImportTab::Recon:
        list += {{Column::Inv, QStringLiteral("Счёт"), 60, true},
                 {Column::Sum, QStringLiteral("Сумма"), 104, true},
                 {Column::Tag, QStringLiteral("Номер в программе"), 130, false},
                 {Column::Why, QStringLiteral("Что не так"), 460, false}};
        break;
    }
    return list;
}

// The plan is referred to, not copied, so it must outlive the use of the model. m_columns can be
// built from m_tab because m_tab is declared before it and is therefore already initialised.
BankImportTableModel::BankImportTableModel(const BankImportPlan& plan, QObject* parent)
    : QAbstractTableModel(parent)
    , m_plan(plan)
    , m_columns(columns(m_tab)) {
    readLookups();
}

void BankImportTableModel::setTab(BankImportTab tab) {
    // Tab, columns and lookups change inside one reset, so a view does not combine one tab's row
    // count with another tab's columns.
    beginResetModel();
    m_tab = tab;
    m_columns = columns(tab);
    readLookups();
    endResetModel();
}

void BankImportTableModel::reload() {
    beginResetModel();
    readLookups();
    endResetModel();
}

void BankImportTableModel::rowChanged(const QUuid& rowId) {
    // Finds the row by its id in a linear search and announces all its columns; an id that is not
    // on the current tab announces nothing.
    for (int row = 0; row < rowCount(); ++row) {
        if (index(row, 0).data(RowIdRole).toUuid() == rowId) {
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
            return;
        }
    }
}

// Copies numbers and names into hashes, so painting a cell costs a lookup and not a walk through
// the store's lists. Clearing first drops entries whose invoice or counterparty is gone.
void BankImportTableModel::readLookups() {
    m_invoiceNumbers.clear();
    m_counterpartyNames.clear();
    const AppData& data = Store::shared()->data();
    for (const Invoice& invoice : data.invoices) {
        m_invoiceNumbers.insert(invoice.id, invoice.number);
    }
    for (const Counterparty& cp : data.counterparties) {
        m_counterpartyNames.insert(cp.id, cp.name);
    }
}

int BankImportTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children; a valid parent must report none, as Qt asks of a table model.
    if (parent.isValid()) {
        return 0;
    }
    switch (m_tab) {
    case BankImportTab::Payments:
        return int(m_plan.payRows.size());
    case BankImportTab::Expenses:
        return int(m_plan.expRows.size());
    case BankImportTab::Recon:
        return int(m_plan.issues.size());
    }
    return 0;
}

int BankImportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BankImportTableModel::data(const QModelIndex& index, int role) const {
    // Rows are counted from the plan itself, so an index past the end of a shortened list gets an
    // empty answer instead of reading outside it.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const Column column = m_columns.at(index.column()).id;
    const bool centred = m_columns.at(index.column()).centred;
    switch (m_tab) {
    case BankImportTab::Payments: {
        const PayRow& row = m_plan.payRows.at(index.row());
        // The id is answered before the column is looked at, so any cell of the row gives it.
        if (role == RowIdRole) {
            return row.id;
        }
        return paymentData(row, column, role, centred);
    }
    case BankImportTab::Expenses: {
        const ExpenseRow& row = m_plan.expRows.at(index.row());
        if (role == RowIdRole) {
            return row.id;
        }
        return expenseData(row, column, role, centred);
    }
    // An issue has no row id: RowIdRole ends in an empty value, which callers read as a null
    // QUuid.
    case BankImportTab::Recon:
        return issueData(m_plan.issues.at(index.row()), column, role, centred);
    }
    return {};
}

// The check column is settled first, then the columns shared with expenses, and what remains is
// particular to payments.
QVariant BankImportTableModel::paymentData(const PayRow& row, Column column, int role, bool centred) const {
    if (column == Column::Check) {
        return checkData(row.checked, role, QStringLiteral("Отметь, только если согласен с привязкой"));
    }
    if (const std::optional<Cell> cell = documentCell(row.doc, column)) {
        return roleOf(*cell, role, centred);
    }
    const QString why = BankImportTexts::decisionText(row.decision);
    switch (column) {
    case Column::Payer:
        return roleOf({row.doc.payerName, {}, {}}, role, centred);
    case Column::Tag: {
        // The invoice by its id; one that is gone shows no number rather than another one's.
        const auto number = m_invoiceNumbers.constFind(row.decision.invoiceId);
        // The decision must be of the Invoice kind as well: an overpaid row shows the dash even if
        // its invoice id is known.
        if (row.decision.kind != DecisionKind::Invoice || number == m_invoiceNumbers.constEnd()) {
            return roleOf({kDash, Tone::Grey, {}}, role, centred);
        }
        return roleOf({QStringLiteral("#") + *number, {}, {}}, role, centred);
    }
    case Column::Why: {
        // Red marks three kinds that pay no invoice; a duplicate keeps the plain colour, as a
        // matched invoice does.
        const bool red = row.decision.kind == DecisionKind::Overpaid ||
                         row.decision.kind == DecisionKind::Noise ||
                         row.decision.kind == DecisionKind::Unmatched;
        // The reason is repeated as the tooltip because the column may cut it short.
        return roleOf({why, red ? Tone::Red : Tone::Plain, why}, role, centred);
    }
    default:
        return {};
    }
}

QVariant BankImportTableModel::expenseData(const ExpenseRow& row, Column column, int role,
                                           bool centred) const {
    if (column == Column::Check) {
        return checkData(row.checked, role, QString());
    }
    if (const std::optional<Cell> cell = documentCell(row.doc, column)) {
        return roleOf(*cell, role, centred);
    }
    switch (column) {
    case Column::Payer:
        return roleOf({row.doc.payeeName, {}, {}}, role, centred);
    case Column::Tag:
        // Categories listed by notExpenses() are greyed, which sets them apart from real expenses.
        return roleOf({row.category, notExpenses().contains(row.category) ? Tone::Grey : Tone::Plain, {}},
                      role, centred);
    case Column::Why: {
        // A row without a counterparty takes the end iterator, so it and a counterparty missing
        // from the lookup both come out as the dash.
        const auto name = row.counterpartyId ? m_counterpartyNames.constFind(*row.counterpartyId)
                                             : m_counterpartyNames.constEnd();
        return roleOf({name == m_counterpartyNames.constEnd() ? kDash : *name, Tone::Grey, {}}, role,
                      centred);
    }
    default:
        return {};
    }
}

QVariant BankImportTableModel::issueData(const ReconIssue& issue, Column column, int role,
                                         bool centred) const {
    switch (column) {
    case Column::Date:
        return roleOf({DisplayText::dateText(issue.date), {}, {}}, role, centred);
    case Column::Order:
        return roleOf(orderCell(issue.orderNumber), role, centred);
    case Column::Inv:
        return roleOf({QStringLiteral("#") + issue.invoiceNumber, {}, {}}, role, centred);
    case Column::Sum:
        return roleOf(moneyCell(issue.amount), role, centred);
    case Column::Tag:
        // For the same missing number the Order column shows a quiet grey dash, while this one
        // names the problem in red.
        return roleOf(issue.orderNumber.isEmpty() ? Cell{QStringLiteral("без номера"), Tone::Red, {}}
                                                  : Cell{QStringLiteral("№ ") + issue.orderNumber, {}, {}},
                      role, centred);
    case Column::Why:
        return roleOf({issue.detail, Tone::Red, issue.detail}, role, centred);
    default:
        return {};
    }
}

// Titles come from the current tab's columns; the check column's title is empty on screen, so its
// name is given to accessibility instead.
QVariant BankImportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const ColumnSpec& column = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        return column.title;
    }
    if (role == Qt::AccessibleTextRole && column.id == Column::Check) {
        return kCheckName;
    }
    // Columns that are not centred fall through to an empty value and keep the header's own
    // alignment.
    if (role == Qt::TextAlignmentRole && column.centred) {
        return int(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags BankImportTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The tab is tested because the reconciliation tab has a check column as well, with nothing to
    // tick in it.
    if (m_tab != BankImportTab::Recon && m_columns.at(index.column()).id == Column::Check) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool BankImportTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index is refused here too, since flags() gives it no flags.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) {
        return false;
    }
    // Nothing is stored in the model. The receiver may refuse the mark, so true means only that
    // the request was passed on; the box is redrawn when rowChanged() is called.
    Q_EMIT checkRequested(index.data(RowIdRole).toUuid(), value.toInt() == Qt::Checked);
    return true;
}
