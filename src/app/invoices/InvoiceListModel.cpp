/*
 * Feeds a table view with invoices while keeping little more than an id and a total per row.
 * data() looks the invoice up in the shared Store on each call and hands it to text(),
 * foreground() or toolTip(), so cells follow the stored invoice. Names, currency, payment days and
 * the current time are copies taken by setRows() or takeNames() and stay as they were until the
 * next call. An edit of the status leaves only as a signal.
 */
#include "app/invoices/InvoiceListModel.h"

#include "app/invoices/InvoiceListTexts.h"
#include "model/DisplayText.h"
#include "model/Store.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace {

// Green marks a present waybill and a status the invoice bears out, orange a status it does not
// bear out, red the date of an overdue invoice.
const QColor kGreen(0x28, 0xA7, 0x45);
const QColor kOrange(0xE6, 0x7E, 0x00);
const QColor kRed(0xE0, 0x30, 0x26);

const QString kWithWaybill = QStringLiteral("Накладная ТОРГ-12 создана");
// What the grey mark says; the hint sentence is the cell's description.
const QString kNoWaybill = QStringLiteral("Накладной нет");
const QString kWithoutWaybill = QStringLiteral(
    "Накладной нет: правый клик или клавиша меню (Shift+F10) → «Товарная накладная (ТОРГ-12)…»");

} // namespace

const std::array<InvoiceListModel::ColumnInfo, InvoiceListModel::ColumnCount>& InvoiceListModel::columns() {
    // Sized by its entries, so a column added to the enum without one here does not compile.
    static const std::array list{
        ColumnInfo{QStringLiteral("wb"), QStringLiteral("Накл."), true, 46},
        ColumnInfo{QStringLiteral("date"), QStringLiteral("Дата"), true, 88},
        ColumnInfo{QStringLiteral("number"), QStringLiteral("Номер"), true, 66},
        ColumnInfo{QStringLiteral("cp"), QStringLiteral("Контрагент"), false, 200},
        ColumnInfo{QStringLiteral("sum"), QStringLiteral("Сумма"), true, 104},
        ColumnInfo{QStringLiteral("paid"), QStringLiteral("Оплачено"), true, 92},
        ColumnInfo{QStringLiteral("status"), QStringLiteral("Статус"), true, 130},
        ColumnInfo{QStringLiteral("comment"), QStringLiteral("Примечание"), false, 120},
        ColumnInfo{QStringLiteral("spacer"), QString(), false, 0},
    };
    // This checks the number of entries, not their order: columns() is indexed by the enum value,
    // so two swapped entries would compile and show the wrong titles.
    static_assert(std::tuple_size_v<decltype(list)> == ColumnCount, "one entry per column");
    return list;
}

namespace {

QUuid idOf(const InvoiceListRow& row) {
    return row.id;
}

} // namespace

InvoiceListModel::InvoiceListModel(QObject* parent)
    : RowsModel(idOf, parent) {}

// The total is a copy: totalOf() adds it up, while the Sum cell calls total() on the stored
// invoice. An invoice whose total changed needs a new row for the two to agree.
InvoiceListModel::Row InvoiceListModel::makeRow(const Invoice& invoice, double total) {
    return {invoice.id, invoice.counterpartyId, total};
}

// The names and the time are set before the rows, so cells read during the reset already use the
// new values. The result of takeNames() does not matter here, as every row is replaced.
void InvoiceListModel::setRows(QList<Row> rows, const AppData& data, const QDateTime& now) {
    takeNames(data);
    m_now = now;
    resetRows(std::move(rows));
}

// A changed counterparty name does not affect the result. No signal is sent from here, so
// repainting the cells is left to the caller.
bool InvoiceListModel::takeNames(const AppData& data) {
    m_counterpartyNames.clear();
    for (const Counterparty& cp : data.counterparties) {
        if (!m_counterpartyNames.contains(cp.id)) {
            m_counterpartyNames.insert(cp.id, cp.name);
        }
    }
    const QString sign = currencySymbol(data.settings.currency);
    // Must be compared before the members are overwritten below, or it would always be true.
    const bool same = sign == m_currencySign && data.settings.defaultPaymentDays == m_defaultDays;
    m_currencySign = sign;
    m_defaultDays = data.settings.defaultPaymentDays;
    return same;
}

QString InvoiceListModel::counterpartyName(const std::optional<QUuid>& id) const {
    return id ? m_counterpartyNames.value(*id) : QString();
}

// An absent list means all rows, but an empty one gives 0. Row numbers must not be negative; those
// past the end add nothing, and a repeated one is counted again.
double InvoiceListModel::totalOf(const std::optional<QList<int>>& picked) const {
    double sum = 0.0;
    if (!picked) {
        for (const Row& row : rows()) {
            sum += row.total;
        }
        return sum;
    }
    for (const int row : *picked) {
        sum += row < rows().size() ? rows()[row].total : 0.0;
    }
    return sum;
}

int InvoiceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString InvoiceListModel::text(const Invoice& invoice, Column column) const {
    switch (column) {
    case Wb:
        // The mark is the same with and without a waybill; foreground() and the accessible text
        // tell the two apart.
        return QStringLiteral("✓");
    case Date:
        return DisplayText::dateText(invoice.date);
    case Number:
        return invoice.number;
    case Cp: {
        // No counterparty and an unknown id both end as constEnd() and show the dash. A known
        // counterparty with an empty name shows an empty cell.
        const auto name = invoice.counterpartyId ? m_counterpartyNames.constFind(*invoice.counterpartyId)
                                                 : m_counterpartyNames.constEnd();
        return name != m_counterpartyNames.constEnd() ? *name : QStringLiteral("—");
    }
    case Sum:
        return InvoiceListTexts::money(invoice.total(), m_currencySign);
    case Paid:
        // Blank means no payments are recorded; payments that add up to zero still show an amount.
        return invoice.paymentList().isEmpty() ? QString() : DisplayText::fmtMoney(invoice.paidSum());
    case Status:
        return toText(invoice.status);
    case Comment:
        return invoice.comment.value_or(QString());
    case Spacer:
    case ColumnCount:
        return {};
    }
    return {};
}

QVariant InvoiceListModel::foreground(const Invoice& invoice, int column) const {
    switch (column) {
    case Wb:
        return invoice.torg12 ? kGreen : QGuiApplication::palette().color(QPalette::PlaceholderText);
    case Date:
        // Measured from the time given to setRows(), not from the clock, so the colour and the
        // tooltip agree for as long as the rows stand.
        return invoice.overdueDays(m_now, m_defaultDays) ? QVariant(kRed) : QVariant();
    case Status:
        // There are three outcomes: true gives green, false orange, and no value leaves the view's
        // own colour.
        if (const std::optional<bool> ok = InvoiceListTexts::statusBorneOut(invoice)) {
            return *ok ? kGreen : kOrange;
        }
        return {};
    default:
        return {};
    }
}

QString InvoiceListModel::toolTip(const Invoice& invoice, int column) const {
    switch (column) {
    case Wb:
        return invoice.torg12 ? kWithWaybill : kWithoutWaybill;
    case Date:
        if (const std::optional<qint64> days = invoice.overdueDays(m_now, m_defaultDays)) {
            return InvoiceListTexts::overdueToolTip(invoice, *days, m_defaultDays);
        }
        return {};
    case Status:
        // Comparing with false is not the same as negating: an empty optional is not equal to
        // false, so a status that cannot be judged gets no tooltip.
        return InvoiceListTexts::statusBorneOut(invoice) == false ? InvoiceListTexts::statusToolTip(invoice)
                                                                  : QString();
    case Comment:
        return invoice.comment.value_or(QString());
    default:
        return {};
    }
}

QVariant InvoiceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows().size() || index.column() == Spacer) {
        return {};
    }
    // A row can outlast its invoice, or the store may be absent; the cell is then blank. The
    // pointer is looked up anew on each call and never kept.
    const Store* store = Store::shared();
    const Invoice* stored = store ? store->findInvoice(rows()[index.row()].id) : nullptr;
    if (!stored) {
        return {};
    }
    const Invoice& invoice = *stored;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(invoice, Column(column));
    case Qt::ToolTipRole: {
        const QString tip = toolTip(invoice, column);
        return tip.isEmpty() ? QVariant() : tip;
    }
    case Qt::AccessibleTextRole:
        // A screen reader would otherwise read the same tick for both states.
        if (column == Wb) {
            return invoice.torg12 ? kWithWaybill : kNoWaybill;
        }
        return text(invoice, Column(column));
    case Qt::AccessibleDescriptionRole:
        return column == Wb && !invoice.torg12 ? QVariant(kWithoutWaybill) : QVariant();
    case Qt::ForegroundRole:
        return foreground(invoice, column);
    case Qt::TextAlignmentRole:
        return column == Cp || column == Comment ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                 : QVariant(Qt::AlignCenter);
    case Qt::FontRole:
        if (column == Wb) {
            QFont font = QGuiApplication::font();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns()[section].title;
    }
    if (role == Qt::TextAlignmentRole) {
        return columns()[section].centredHeader ? QVariant(Qt::AlignCenter)
                                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags InvoiceListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Must name the same column as setData(), which refuses edits elsewhere.
    if (index.isValid() && index.column() == Status) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// True means the text was recognised and announced, not that anything was stored. No dataChanged
// is emitted here, and the cell goes on showing the stored status until the store itself changes.
bool InvoiceListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != Status ||
        index.row() >= rows().size()) {
        return false;
    }
    const std::optional<InvoiceStatus> status = invoiceStatusFromText(value.toString());
    if (!status) {
        return false;
    }
    Q_EMIT statusChosen(rows()[index.row()].id, *status);
    return true;
}
