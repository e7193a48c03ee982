#pragma once

#include <QDate>
#include <QWidget>

class BalancesTableModel;
class ChangeFollower;
class Navigation;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
struct StoreChange;

// "Взаиморасчёты": one row per counterparty with what was invoiced, shipped and paid and who owes
// whom, narrowed by a search over names; recomputed, while shown, on every change of invoices,
// counterparties or settings, and when shown again after such changes or on another day, with only
// the rows that differ updated.
class BalancesViewController : public QWidget {
    Q_OBJECT
public:
    explicit BalancesViewController(Navigation& navigation, QWidget* parent = nullptr);

    void refresh();
    void follow(const StoreChange& change);

    QTableView* table() const { return m_table; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* footerLabel() const { return m_footerLabel; }
    const BalancesTableModel* model() const { return m_model; }
    QMenu* contextMenu() const { return m_menu; }

    // The row's invoices in "Счета"; nothing for the row without a counterparty.
    void openInvoices(int row);
    // The reconciliation act of the row's counterparty (none chosen for the row without one).
    void showAct(int row);

protected:
    // A double click anywhere in the table opens the invoices of the row it chooses.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The row under the pointer, else the current one.
    int actionRow(const QPoint& at) const;

    Navigation& m_navigation;
    QTableView* m_table = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_footerLabel = nullptr;
    BalancesTableModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    ChangeFollower* m_follower = nullptr;
    // The row the context menu was opened for.
    int m_menuRow = -1;
    QDate m_builtOn; // the day the rows were last computed
};
