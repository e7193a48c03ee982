/*
 * Keeps its own copy of the payments and serves it to a table view, with the list's order as the
 * row order.
 */
#pragma once

#include "model/Payment.h"

#include <QAbstractTableModel>
#include <QList>

// The payments of one invoice: date, order number, amount, note.
class PaymentsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Values start at 0, so ColumnCount equals 4 as long as it stays last. PaymentsSheet indexes
    // its column widths by these values.
    enum Column { Date, Order, Sum, Note, ColumnCount };

    explicit PaymentsTableModel(QObject* parent = nullptr);

    void setPayments(const QList<Payment>& payments);
    const QList<Payment>& payments() const { return m_payments; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Payment> m_payments;
};
