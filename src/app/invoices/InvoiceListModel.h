#pragma once

#include "model/AppData.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The rows of the invoice list: copies of the listed invoices in display order, one per row, with
// the texts, colours and tooltips of their cells. The status column is edited through the status
// pop-up; the choice is announced, never written here.
class InvoiceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Wb, Date, Number, Cp, Sum, Paid, Status, Comment, Spacer, ColumnCount };

    struct ColumnInfo {
        QString id; // keys the sort and the stored width
        QString title;
        bool centredHeader = false;
        int defaultWidth = 0; // 0: the filler column
    };
    static const QList<ColumnInfo>& columns();
    // The column with that identifier; -1 when there is none.
    static int columnOf(const QString& id);

    static inline const QStringList kStatusTexts{QStringLiteral("Черновик"), QStringLiteral("Выставлен"),
                                                 QStringLiteral("Частично оплачен"),
                                                 QStringLiteral("Оплачен")};

    explicit InvoiceListModel(QObject* parent = nullptr);

    // Replaces every row; the names, currency and payment days are taken from `data` as they are now.
    void setRows(QList<Invoice> rows, const AppData& data, const QDateTime& now);
    const QList<Invoice>& rows() const { return m_rows; }
    QString currencySign() const { return m_currencySign; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The status column takes one of kStatusTexts and announces it with statusChosen.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void statusChosen(const QUuid& invoiceId, InvoiceStatus status);

private:
    QString text(const Invoice& invoice, int column) const;
    QVariant foreground(const Invoice& invoice, int column) const;
    QString toolTip(const Invoice& invoice, int column) const;

    QList<Invoice> m_rows;
    QHash<QUuid, QString> m_counterpartyNames;
    QString m_currencySign;
    qint64 m_defaultDays = 0;
    QDateTime m_now;
};
