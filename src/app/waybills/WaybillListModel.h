#pragma once

#include "kit/RowsModel.h"
#include "model/AppData.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

// The rows of the waybill list: copies of the listed invoices in display order, one per row, with
// the texts and tooltips of their cells.
class WaybillListModel : public RowsModel<Invoice, QUuid> {
    Q_OBJECT
public:
    enum Column { Date, Number, Cp, Sum, Inv, Pay, Spacer, ColumnCount };

    struct ColumnInfo {
        QString id; // keys the stored width
        QString title;
        bool centred = false;
        int defaultWidth = 0; // 0: the filler column
    };
    static const QList<ColumnInfo>& columns();

    explicit WaybillListModel(QObject* parent = nullptr);

    // Replaces every row; names and currency are taken from `data` as they are now.
    void setRows(QList<Invoice> rows, const AppData& data);
    // Takes the names and the currency from `data` again; false when the currency differs from the
    // one the rows show (the rows are then to be made anew).
    bool takeNames(const AppData& data);
    // The widest text of the «Сумма» column: that of the largest total; empty without rows.
    QString widestSum() const;
    // The name shown for a counterparty; absent when there is none.
    std::optional<QString> counterpartyName(const std::optional<QUuid>& id) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString text(const Invoice& invoice, int column) const;

    QHash<QUuid, QString> m_counterpartyNames;
    QString m_currencySign;
};
