#pragma once

#include <QWidget>

class BankDaysTableModel;
class QLabel;
class QTableView;

// "Движение денег": the bank's daily figures, newest first, beside the books' payments of each day;
// imports daily balances from statement files.
class BankDaysViewController : public QWidget {
    Q_OBJECT
public:
    explicit BankDaysViewController(QWidget* parent = nullptr);

    void refresh();
    void importStatement();

    QTableView* table() const { return m_table; }
    QLabel* footerLabel() const { return m_footerLabel; }

private:
    QTableView* m_table = nullptr;
    QLabel* m_footerLabel = nullptr;
    BankDaysTableModel* m_model = nullptr;
};
