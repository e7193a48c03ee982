#pragma once

#include "bank/ui/BankImportPlan.h"
#include "bank/ui/BankImportTab.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QUuid>

// The rows of one tab of the bank-import window over the window's plan: incoming payments, outgoing
// payments or recorded payments the statement does not confirm. A payment or expense row names its
// plan row by id (RowIdRole), so a sorted view never confuses two rows. Ticking a box is only asked
// for (checkRequested); the window decides and changes the plan.
class BankImportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Check, Date, Order, Payer, Sum, Tag, Why, Purpose, Inv };
    struct ColumnSpec {
        Column id;
        QString title;
        int width;
        bool centred;
    };
    // The plan row's id (payments and expenses only).
    static constexpr int RowIdRole = Qt::UserRole + 1;

    static QList<ColumnSpec> columns(BankImportTab tab);

    BankImportTableModel(const BankImportPlan& plan, QObject* parent = nullptr);

    BankImportTab tab() const { return m_tab; }
    // Shows the tab's list and columns.
    void setTab(BankImportTab tab);
    // After the plan's lists changed: every row anew, the invoice numbers and counterparty names
    // read again from the store.
    void reload();
    // After one row's check mark changed (or was refused).
    void rowChanged(const QUuid& rowId);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void checkRequested(const QUuid& rowId, bool on);

private:
    QVariant paymentData(const BankStatementImport::PayRow& row, Column column, int role, bool centred) const;
    QVariant expenseData(const BankStatementImport::ExpenseRow& row, Column column, int role,
                         bool centred) const;
    QVariant issueData(const BankStatementImport::ReconIssue& issue, Column column, int role,
                       bool centred) const;
    void readLookups();

    const BankImportPlan& m_plan;
    BankImportTab m_tab = BankImportTab::Payments;
    QList<ColumnSpec> m_columns;
    QHash<QUuid, QString> m_invoiceNumbers;
    QHash<QUuid, QString> m_counterpartyNames;
};
