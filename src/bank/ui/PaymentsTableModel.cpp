/*
 * Presents a list of payments as a flat, read-only table with one row per payment and a fixed set
 * of columns. setPayments() replaces the whole list within a model reset, and the other methods
 * answer the view from that copy, so later changes to the payments show only after another call.
 */
#include "bank/ui/PaymentsTableModel.h"

#include "model/DisplayText.h"

#include <QBrush>
#include <QColor>

PaymentsTableModel::PaymentsTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// The list may change only between the two reset calls, which make attached views drop their
// selection and ask for the rows again.
void PaymentsTableModel::setPayments(const QList<Payment>& payments) {
    beginResetModel();
    m_payments = payments;
    endResetModel();
}

// Cells have no children, so a valid parent gives 0: with three payments the root has 3 rows and
// each cell none.
int PaymentsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_payments.size());
}

int PaymentsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PaymentsTableModel::data(const QModelIndex& index, int role) const {
    // Keeps at() within the list.
    if (!index.isValid() || index.row() >= m_payments.size()) {
        return {};
    }
    const Payment& payment = m_payments.at(index.row());
    const bool noOrder = payment.orderNumber.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Date:
            return DisplayText::dateText(payment.date);
        case Order:
            // A missing order number is spelled out in words, and the foreground role below turns
            // the same cell red.
            return noOrder ? QStringLiteral("без номера") : payment.orderNumber;
        case Sum:
            return DisplayText::fmtMoney(payment.amount);
        case Note:
            return payment.note;
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (index.column() == Order && noOrder) {
            return QBrush(QColor(Qt::red));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Date || index.column() == Sum) {
            return int(Qt::AlignCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Only horizontal headers get an answer.
QVariant PaymentsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    // Has to precede the display-role check, which turns away the other roles. The date and sum
    // headings are centred like their cells.
    if (role == Qt::TextAlignmentRole && (section == Date || section == Sum)) {
        return int(Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Date:
        return QStringLiteral("Дата");
    case Order:
        return QStringLiteral("Поручение");
    case Sum:
        return QStringLiteral("Сумма");
    case Note:
        return QStringLiteral("Комментарий");
    default:
        return {};
    }
}
