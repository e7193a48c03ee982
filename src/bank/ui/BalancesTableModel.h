#pragma once

#include "bank/Balances.h"

#include <QAbstractTableModel>
#include <QList>

// The settlement rows: amounts without a sign, "—" where there is nothing.
class BalancesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Counterparty, Invoiced, Shipped, Paid, Debt, Overdue, Owe, Spacer, ColumnCount };

    explicit BalancesTableModel(QObject* parent = nullptr);

    void setRows(const QList<Balances::Row>& rows);
    const QList<Balances::Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Balances::Row> m_rows;
};
