/*
 * Presents settlement rows to a table view, with the text, colour and tooltip of a cell decided
 * together in cellOf. data() builds that cell for the row and column asked about and hands out the
 * part that fits the role. Rows are stored by the RowsModel base, which identifies them by
 * counterparty through keyOf. The amount columns for debt, overdue and owed sums carry a colour
 * only when their amount is shown, and the accessible text relies on that.
 */
#include "bank/ui/BalancesTableModel.h"

#include "bank/ui/SystemColors.h"
#include "model/DisplayText.h"
#include "model/Money.h"

#include <QBrush>

namespace {

const QString kDash = QStringLiteral("—");

// An invalid colour means the view's own text colour, and an empty tip means no tooltip.
struct Cell {
    QString text;
    QVariant color;
    QString tip;
};

// Shown only above half a kopeck.
bool shown(double amount) {
    // Negative amounts fail this test too, so a debt below zero shows as a dash rather than with a
    // minus.
    return amount > kHalfKopeck;
}

QString moneyOrDash(double amount) {
    return shown(amount) ? DisplayText::fmtMoney(amount) : kDash;
}

// Shipped and paid are formatted up front because the tips of both the debt and the owed column
// quote them, in opposite order.
Cell cellOf(const Balances::Row& row, int column) {
    using M = BalancesTableModel;
    const QString shipped = DisplayText::fmtMoney(row.shipped);
    const QString paid = DisplayText::fmtMoney(row.paid);
    switch (column) {
    case M::Counterparty:
        return {row.name, {}, {}};
    case M::Invoiced:
        // Unlike the other amounts, this one is printed even when it is zero.
        return {DisplayText::fmtMoney(row.invoiced),
                {},
                QStringLiteral("все выставленные счета, кроме черновиков")};
    case M::Shipped:
        return {
            moneyOrDash(row.shipped), {}, QStringLiteral("счета с выписанным ТОРГ-12 (реально отгружено)")};
    case M::Paid:
        return {moneyOrDash(row.paid), {}, QStringLiteral("поступления по всем счетам контрагента")};
    case M::Debt:
        // With nothing to show, the cell has neither colour nor tip, so the dash is not announced
        // as a debt.
        if (!shown(row.debt())) {
            return {kDash, {}, {}};
        }
        return {DisplayText::fmtMoney(row.debt()), SystemColors::red(),
                QStringLiteral("отгружено ") + shipped + QStringLiteral(" − оплачено ") + paid +
                    QStringLiteral(": товар уехал, денег нет")};
    case M::Overdue:
        if (!shown(row.overdue)) {
            // Left blank instead of a dash, unlike the debt and owed columns.
            return {};
        }
        return {DisplayText::fmtMoney(row.overdue), SystemColors::orange(),
                QStringLiteral("из долга — отгруженные счета с истёкшим сроком оплаты")};
    case M::Owe:
        if (!shown(row.owe())) {
            return {kDash, {}, {}};
        }
        return {DisplayText::fmtMoney(row.owe()), SystemColors::blue(),
                QStringLiteral("оплачено ") + paid + QStringLiteral(" − отгружено ") + shipped +
                    QStringLiteral(
                        ": деньги пришли, товар не отгружен — должны поставку на эту сумму или возврат")};
    default:
        return {};
    }
}

} // namespace

namespace {

// The row without a counterparty gets the null id as its key, so the model can tell just one such
// row from the rest.
QUuid keyOf(const Balances::Row& row) {
    return row.cpId.value_or(QUuid());
}

} // namespace

BalancesTableModel::BalancesTableModel(QObject* parent)
    : RowsModel(keyOf, parent) {}

void BalancesTableModel::setRows(const QList<Balances::Row>& rows) {
    resetRows(rows);
}

void BalancesTableModel::updateRows(const QList<Balances::Row>& rows) {
    showRows(rows);
}

// A cell has no children in a flat table, hence no columns under a valid parent.
int BalancesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BalancesTableModel::data(const QModelIndex& index, int role) const {
    // The spacer column answers nothing in any role; it takes up room and holds no data.
    if (!index.isValid() || index.row() >= rows().size() || index.column() == Spacer) {
        return {};
    }
    const Cell cell = cellOf(rows().at(index.row()), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ForegroundRole:
        // An empty variant leaves the choice of colour to the view.
        return cell.color.isValid() ? QVariant(QBrush(cell.color.value<QColor>())) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return cell.tip.isEmpty() ? QVariant() : QVariant(cell.tip);
    case Qt::AccessibleTextRole:
        // The debt columns differ on screen by colour; a reader hears which one an amount is in.
        if (cell.color.isValid()) {
            // The column's title goes in front of the amount, for example "Они должны: " and then
            // the sum.
            return headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString() +
                   QStringLiteral(": ") + cell.text;
        }
        // With no text of its own, a cell is read out by its display text.
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == Counterparty ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant BalancesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    // The counterparty title falls through to the empty answer below and keeps the header's
    // default alignment.
    if (role == Qt::TextAlignmentRole && section != Counterparty) {
        return int(Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Counterparty:
        return QStringLiteral("Контрагент");
    case Invoiced:
        return QStringLiteral("Выставлено");
    case Shipped:
        return QStringLiteral("Отгружено");
    case Paid:
        return QStringLiteral("Оплачено");
    case Debt:
        return QStringLiteral("Они должны");
    case Overdue:
        return QStringLiteral("Просрочено");
    case Owe:
        return QStringLiteral("Мы должны");
    default:
        return QString();
    }
}
