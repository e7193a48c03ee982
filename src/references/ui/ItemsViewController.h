#pragma once

#include "model/Item.h"

#include <QWidget>

#include <optional>

class ChangeFollower;
class ItemsModel;
class QLineEdit;
class QMenu;
class RightClickSelectingTableView;
struct StoreChange;
struct HoverSpot;

// The "Номенклатура" section: the catalogue with a search, an add row, the item editor, duplicates,
// photos and filling from the lines of all invoices.
class ItemsViewController : public QWidget {
    Q_OBJECT
public:
    explicit ItemsViewController(QWidget* parent = nullptr);

    void refresh();
    // Updates the rows of the items a change touched; a whole new list makes every row anew.
    void follow(const StoreChange& change);
    void addItem();
    void deleteItemRow(int row);
    void deleteSelected();
    void editSelected();
    void duplicateSelected();
    void fillFromInvoices();
    // The photo cell of a row: a menu to replace or remove the photo, or the file panel for a new one.
    void setPhoto(int row);
    void replacePhoto(const QUuid& id);
    void deletePhoto(const QUuid& id);
    QMenu* makeContextMenu();

private:
    void build();
    QWidget* buildAddRow();
    void cellClicked(const QModelIndex& index);
    // The name cell under a point of the table, with its item's photo.
    std::optional<HoverSpot> photoSpot(const QPoint& at) const;
    std::optional<Item> selectedItem() const;
    std::optional<Item> storedItem(const QUuid& id) const;
    void pickPhoto(const Item& item);

    RightClickSelectingTableView* m_table = nullptr;
    ItemsModel* m_model = nullptr;
    ChangeFollower* m_follower = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_unitField = nullptr;
    QLineEdit* m_priceField = nullptr;
};
