#pragma once

#include "bank/Balances.h"

#include "kit/RowsModel.h"

#include <QAbstractTableModel>
#include <QList>

// The settlement rows: amounts without a sign, "—" where there is nothing.
class BalancesTableModel : public RowsModel<Balances::Row, QUuid> {
    Q_OBJECT
public:
    enum Column { Counterparty, Invoiced, Shipped, Paid, Debt, Overdue, Owe, Spacer, ColumnCount };

    explicit BalancesTableModel(QObject* parent = nullptr);

    // Every row anew (a whole new collection), or only the rows that differ from those shown.
    void setRows(const QList<Balances::Row>& rows);
    void updateRows(const QList<Balances::Row>& rows);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
};
