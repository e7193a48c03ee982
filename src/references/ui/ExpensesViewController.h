#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class ExpensesModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class RightClickSelectingTableView;

// The "Расходы" section: the recorded outgoing payments with a category filter, a search, the
// totals line, the expense form, changing categories and deleting.
class ExpensesViewController : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesViewController(QWidget* parent = nullptr);

    void refresh();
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
};
