#pragma once

#include "model/AppData.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

// The rows of the waybill list: copies of the listed invoices in display order, one per row, with
// the texts and tooltips of their cells.
class WaybillListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Number, Cp, Sum, Inv, Pay, Spacer, ColumnCount };

    struct ColumnInfo {
        QString id; // keys the sort and the stored width
        QString title;
        bool centred = false;
        int defaultWidth = 0; // 0: the filler column
    };
    static const QList<ColumnInfo>& columns();

    explicit WaybillListModel(QObject* parent = nullptr);

    // Replaces every row; names and currency are taken from `data` as they are now.
    void setRows(QList<Invoice> rows, const AppData& data);
    const QList<Invoice>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString text(const Invoice& invoice, int column) const;

    QList<Invoice> m_rows;
    QHash<QUuid, QString> m_counterpartyNames;
    QString m_currencySign;
};
