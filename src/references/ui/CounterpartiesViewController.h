#pragma once

#include "model/Counterparty.h"

#include <QList>
#include <QWidget>

class CounterpartiesModel;
class QComboBox;
class QLineEdit;
class QMenu;
class RightClickSelectingTableView;

// The "Контрагенты" section: the counterparties with a search, a filter on the "не клиент" mark,
// adding, editing, sharing, marking and deleting.
class CounterpartiesViewController : public QWidget {
    Q_OBJECT
public:
    explicit CounterpartiesViewController(QWidget* parent = nullptr);

    void refresh();
    void addNew();
    void editSelected();
    void deleteSelected();
    void toggleNotClient();
    QList<Counterparty> selectedCounterparties() const;
    // The context menu for the current selection, as it opens.
    QMenu* makeContextMenu();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QString searchText() const;

    RightClickSelectingTableView* m_table = nullptr;
    CounterpartiesModel* m_model = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_filterPopup = nullptr;
};
