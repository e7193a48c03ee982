#pragma once

#include "model/Counterparty.h"

#include <QList>
#include <QWidget>

class ChangeFollower;
class CounterpartiesModel;
class QComboBox;
class QLineEdit;
class QMenu;
class RightClickSelectingTableView;
struct StoreChange;

// The "Контрагенты" section: the counterparties with a search, a filter on the "не клиент" mark,
// adding, editing, sharing, marking and deleting. While shown it follows the store's changes row by
// row; shown again, it recomputes itself.
class CounterpartiesViewController : public QWidget {
    Q_OBJECT
public:
    explicit CounterpartiesViewController(QWidget* parent = nullptr);

    void refresh();
    // Updates the rows of the counterparties a change touched; a whole new list makes every row anew.
    void follow(const StoreChange& change);
    void addNew();
    void editSelected();
    void deleteSelected();
    void toggleNotClient();
    QList<Counterparty> selectedCounterparties() const;
    // The context menu for the current selection, as it opens.
    QMenu* makeContextMenu();

private:
    void build();
    QString searchText() const;
    void updateFilterTitles();

    RightClickSelectingTableView* m_table = nullptr;
    CounterpartiesModel* m_model = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_filterPopup = nullptr;
    ChangeFollower* m_follower = nullptr;
};
