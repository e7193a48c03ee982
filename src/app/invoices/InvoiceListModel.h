#pragma once

#include "kit/RowsModel.h"
#include "model/AppData.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

// One row of the invoice list: the invoice it shows, by id, with what the list keeps of it.
struct InvoiceListRow {
    QUuid id;
    std::optional<QUuid> counterpartyId;
    double total = 0.0;
    bool operator==(const InvoiceListRow&) const = default;
};

// The rows of the invoice list in display order, one per listed invoice; a cell reads its invoice
// through the store's id index. The status column is edited through the status pop-up; the choice
// is announced, never written here.
class InvoiceListModel : public RowsModel<InvoiceListRow, QUuid> {
    Q_OBJECT
public:
    using Row = InvoiceListRow;

    enum Column { Wb, Date, Number, Cp, Sum, Paid, Status, Comment, Spacer, ColumnCount };

    struct ColumnInfo {
        QString id; // keys the stored width
        QString title;
        bool centredHeader = false;
        int defaultWidth = 0; // 0: the filler column
    };
    // One entry per column, in the enum's order.
    static const std::array<ColumnInfo, ColumnCount>& columns();

    explicit InvoiceListModel(QObject* parent = nullptr);

    static Row makeRow(const Invoice& invoice, double total);

    // Replaces every row; the names, currency and payment days are taken from `data` as they are now.
    void setRows(QList<Row> rows, const AppData& data, const QDateTime& now);
    // Shows the same invoices in another order.
    void reorder(QList<Row> rows) { arrange(std::move(rows)); }
    // Takes the names, currency and payment days from `data` again; false when the currency or the
    // payment days differ from what the rows show (the rows are then to be made anew).
    bool takeNames(const AppData& data);
    QString currencySign() const { return m_currencySign; }
    // The name shown for a counterparty; empty when there is none.
    QString counterpartyName(const std::optional<QUuid>& id) const;
    // The sum of the totals of these rows (all of them when `rows` is absent).
    double totalOf(const std::optional<QList<int>>& rows = std::nullopt) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The status column takes the text of an InvoiceStatus and announces it with statusChosen.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void statusChosen(const QUuid& invoiceId, InvoiceStatus status);

private:
    // Every column has its case: a column added without a text is a compiler warning.
    QString text(const Invoice& invoice, Column column) const;
    QVariant foreground(const Invoice& invoice, int column) const;
    QString toolTip(const Invoice& invoice, int column) const;

    QHash<QUuid, QString> m_counterpartyNames;
    QString m_currencySign;
    qint64 m_defaultDays = 0;
    QDateTime m_now;
};
