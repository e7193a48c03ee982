/*
 * Turns a list of invoices into the cells of a table. setRows first caches the counterparty names
 * and the currency sign, then hands the rows to the base class, so later cell requests read the
 * cache and not the store. One text function serves both the display role and the measuring of the
 * sum column, so the text measured is the text shown. Columns are addressed by the Column enum,
 * which must stay in step with the table of titles and widths.
 */
#include "app/waybills/WaybillListModel.h"

#include "app/waybills/WaybillListTexts.h"
#include "model/DisplayText.h"

#include <QLocale>

#include <cmath>

// The entries stand in the order of the Column enum, because data and headerData index this list
// by column number. A new column has to be put at the same place in both.
const QList<WaybillListModel::ColumnInfo>& WaybillListModel::columns() {
    static const QList<ColumnInfo> all{
        {QStringLiteral("date"), QStringLiteral("Дата"), true, 100},
        {QStringLiteral("number"), QStringLiteral("Номер"), true, 110},
        {QStringLiteral("cp"), QStringLiteral("Контрагент"), false, 280},
        {QStringLiteral("sum"), QStringLiteral("Сумма"), true, 120},
        {QStringLiteral("inv"), QStringLiteral("Счёт"), true, 110},
        {QStringLiteral("pay"), QStringLiteral("Платежные поручения"), false, 190},
        {QStringLiteral("spacer"), QString(), false, 0},
    };
    return all;
}

namespace {

QUuid idOf(const Invoice& invoice) {
    return invoice.id;
}

} // namespace

WaybillListModel::WaybillListModel(QObject* parent)
    : RowsModel(idOf, parent) {}

// The names go first because text reads them as soon as the view asks for the new rows. The result
// of takeNames is not needed here, since every row is replaced anyway.
void WaybillListModel::setRows(QList<Invoice> rows, const AppData& data) {
    takeNames(data);
    resetRows(std::move(rows));
}

bool WaybillListModel::takeNames(const AppData& data) {
    m_counterpartyNames.clear();
    // The first counterparty of an id names it, as the store's lookup does.
    for (const Counterparty& counterparty : data.counterparties) {
        // QHash::insert overwrites an existing key, so without this test the last counterparty of
        // a repeated id would win.
        if (!m_counterpartyNames.contains(counterparty.id)) {
            m_counterpartyNames.insert(counterparty.id, counterparty.name);
        }
    }
    const QString sign = currencySymbol(data.settings.currency);
    // Compared before the member is overwritten. Only the sign decides the result: changed names
    // are not reported, and the caller must find the affected rows itself.
    const bool same = sign == m_currencySign;
    m_currencySign = sign;
    return same;
}

// A missing id and an id not in the cache both give nullopt. Sorting turns that into an empty
// string, while the cell shows a dash.
std::optional<QString> WaybillListModel::counterpartyName(const std::optional<QUuid>& id) const {
    if (!id) {
        return std::nullopt;
    }
    const auto found = m_counterpartyNames.constFind(*id);
    return found == m_counterpartyNames.cend() ? std::nullopt : std::optional<QString>(*found);
}

int WaybillListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString WaybillListModel::widestSum() const {
    const Invoice* widest = nullptr;
    // Starts below zero so that a list of zero totals still yields a row. Sizes are compared
    // without their sign: with totals 0 and -1500 the first row is taken as 0 > -1, then the
    // second as 1500 > 0.
    double largest = -1.0;
    for (const Invoice& invoice : rows()) {
        const double total = std::abs(invoice.total());
        if (total > largest) {
            largest = total;
            widest = &invoice;
        }
    }
    return widest ? text(*widest, Sum) : QString();
}

QString WaybillListModel::text(const Invoice& invoice, int column) const {
    switch (column) {
    case Date:
        return QLocale(QStringLiteral("ru_RU"))
            .toString(WaybillListTexts::waybillDate(invoice).toLocalTime().date(),
                      QStringLiteral("dd.MM.yyyy"));
    case Number:
        return WaybillListTexts::wNumber(invoice);
    case Cp:
        if (invoice.counterpartyId && m_counterpartyNames.contains(*invoice.counterpartyId)) {
            return m_counterpartyNames.value(*invoice.counterpartyId);
        }
        return QStringLiteral("—");
    case Sum:
        return DisplayText::fmtMoney(invoice.total()) + QLatin1Char(' ') + m_currencySign;
    case Inv:
        return QStringLiteral("№ ") + invoice.number;
    case Pay:
        return WaybillListTexts::payText(invoice);
    default:
        return {};
    }
}

QVariant WaybillListModel::data(const QModelIndex& index, int role) const {
    // The filler column ends here and has no cell data, although it does have a header entry. The
    // row is checked before rows() is indexed.
    if (!index.isValid() || index.row() >= rows().size() || index.column() >= Spacer) {
        return {};
    }
    const Invoice& invoice = rows()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return text(invoice, index.column());
    case Qt::TextAlignmentRole:
        return columns()[index.column()].centred ? int(Qt::AlignCenter)
                                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (index.column() == Pay) {
            const QString tip = WaybillListTexts::payToolTip(invoice, m_currencySign);
            // An invalid QVariant tells the view that the cell has no tooltip.
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return {};
    default:
        return {};
    }
}

QVariant WaybillListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns()[section].title;
    }
    if (role == Qt::TextAlignmentRole) {
        return columns()[section].centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}
