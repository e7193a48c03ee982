#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class ChangeFollower;
class ExpensesModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class RightClickSelectingTableView;
struct StoreChange;

// The "Расходы" section: the recorded outgoing payments with a category filter, a search, the
// totals line, the expense form, changing categories and deleting. While shown it follows the store's
// changes row by row; shown again after missing some, it recomputes itself.
class ExpensesViewController : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesViewController(QWidget* parent = nullptr);

    void refresh();
    // Updates the rows of the expenses a change touched; a whole new list makes every row anew.
    void follow(const StoreChange& change);
    void addExpense();
    void applyCategory(const QString& category);
    void deleteSelected();
    // Statement files chosen in a dialog, opened in the bank-import window over this screen's window.
    void importStatement();
    QList<QUuid> selectedExpenses() const;
    QMenu* makeContextMenu();
    // The menu of categories for the selection; none without a selection.
    QMenu* makeCategoryMenu();

private:
    void build();

    RightClickSelectingTableView* m_table = nullptr;
    ExpensesModel* m_model = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_totalLabel = nullptr;
    QComboBox* m_categoryPopup = nullptr;
    ChangeFollower* m_follower = nullptr;
};
