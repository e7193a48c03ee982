#pragma once

#include "bank/BankDays.h"

#include <QAbstractTableModel>
#include <QList>

// The bank's figures per day beside the books' payments of that day.
class BankDaysTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Start, Income, Expense, End, Compare, Spacer, ColumnCount };

    explicit BankDaysTableModel(QObject* parent = nullptr);

    void setRows(const QList<BankDays::Row>& rows);
    const QList<BankDays::Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<BankDays::Row> m_rows;
};
