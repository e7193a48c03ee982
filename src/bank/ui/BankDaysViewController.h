#pragma once

#include <QWidget>

class BankDaysTableModel;
class ChangeFollower;
class QLabel;
class QTableView;
struct StoreChange;

// "Движение денег": the bank's daily figures, newest first, beside the books' payments of each day;
// imports daily balances from statement files. While shown it follows changes of bank days and
// payments, updating only the rows that differ; shown again after missing some, it recomputes itself.
class BankDaysViewController : public QWidget {
    Q_OBJECT
public:
    explicit BankDaysViewController(QWidget* parent = nullptr);

    void refresh();
    void follow(const StoreChange& change);
    void importStatement();

    QTableView* table() const { return m_table; }
    QLabel* footerLabel() const { return m_footerLabel; }

private:
    QTableView* m_table = nullptr;
    QLabel* m_footerLabel = nullptr;
    BankDaysTableModel* m_model = nullptr;
    ChangeFollower* m_follower = nullptr;
};
