#pragma once

#include "bank/BankDays.h"

#include "kit/RowsModel.h"

#include <QAbstractTableModel>
#include <QList>

// The bank's figures per day beside the books' payments of that day.
class BankDaysTableModel : public RowsModel<BankDays::Row, QDateTime> {
    Q_OBJECT
public:
    enum Column { Date, Start, Income, Expense, End, Compare, Spacer, ColumnCount };

    explicit BankDaysTableModel(QObject* parent = nullptr);

    // Every row anew (a whole new collection), or only the rows that differ from those shown.
    void setRows(const QList<BankDays::Row>& rows);
    void updateRows(const QList<BankDays::Row>& rows);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
};
