#pragma once

#include "app/RefreshedOnSwitch.h"

#include <QWidget>

class BalancesTableModel;
class QLabel;
class QLineEdit;
class QTableView;

// "Взаиморасчёты": one row per counterparty with what was invoiced, shipped and paid and who owes
// whom, narrowed by a search over names; refreshed on every data change and every switch to it.
class BalancesViewController : public QWidget, public RefreshedOnSwitch {
    Q_OBJECT
public:
    explicit BalancesViewController(QWidget* parent = nullptr);

    void refresh() override;

    QTableView* table() const { return m_table; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* footerLabel() const { return m_footerLabel; }
    const BalancesTableModel* model() const { return m_model; }

private:
    void openInvoices(int row);

    QTableView* m_table = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_footerLabel = nullptr;
    BalancesTableModel* m_model = nullptr;
};
