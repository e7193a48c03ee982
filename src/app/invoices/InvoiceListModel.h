#pragma once

#include "kit/RowsModel.h"
#include "model/AppData.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

// The rows of the invoice list: copies of the listed invoices in display order, one per row, with
// the texts, colours and tooltips of their cells. The status column is edited through the status
// pop-up; the choice is announced, never written here.
class InvoiceListModel : public RowsModel<Invoice, QUuid> {
    Q_OBJECT
public:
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

    // Replaces every row; the names, currency and payment days are taken from `data` as they are now.
    void setRows(QList<Invoice> rows, const AppData& data, const QDateTime& now);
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
    QString text(const Invoice& invoice, int column) const;
    QVariant foreground(const Invoice& invoice, int column) const;
    QString toolTip(const Invoice& invoice, int column) const;
    void rowsReset() override;
    void rowsAdded(int first, int count) override;
    void rowsGone(int first, int count) override;
    void rowMoved(int from, int to) override;
    void rowReplaced(int row) override;

    // The total of each row, in row order.
    QList<double> m_totals;
    QHash<QUuid, QString> m_counterpartyNames;
    QString m_currencySign;
    qint64 m_defaultDays = 0;
    QDateTime m_now;
};
