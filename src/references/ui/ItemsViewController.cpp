/*
 * Builds the catalogue screen and carries out its commands: adding, editing, duplicating,
 * deleting, photos and filling from invoices. Commands that alter the catalogue here write through
 * store().change() and then call refresh(), which reloads the table under the current search; the
 * editor refreshes through a callback. Changes passed on by the follower go to follow(), which
 * places just the touched rows where that is enough. The table rows are copies of stored items, so
 * commands tie a row to its stored record by id.
 */
#include "references/ui/ItemsViewController.h"

#include "kit/Dialogs.h"
#include "kit/ListTable.h"
#include "kit/RightClickSelectingTableView.h"
#include "kit/UI.h"
#include "kit/ChangeFollower.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "references/ui/ItemEditorController.h"
#include "references/ui/ItemList.h"
#include "references/ui/ItemPhotos.h"
#include "references/ui/ItemsModel.h"
#include "references/ui/PhotoHoverTracker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kWidthPrefix = QStringLiteral("itemsListColWidth.");

// The shared store must exist before the first call, as the pointer is dereferenced at once.
Store& store() {
    return *Store::shared();
}

} // namespace

ItemsViewController::ItemsViewController(QWidget* parent)
    : QWidget(parent) {
    // The widgets come first because both follower callbacks use the model and the search field.
    // refresh() in turn needs m_follower, so build() must not call it.
    build();
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
}

void ItemsViewController::build() {
    // A narrow window wraps the heading onto a second line rather than cutting it.
    auto* header =
        new QLabel(QStringLiteral("Номенклатура — товары и услуги для быстрого добавления в счета"));
    header->setWordWrap(true);
    auto* edit = new QPushButton(QStringLiteral("Изменить"));
    auto* duplicate = new QPushButton(QStringLiteral("Дублировать"));
    auto* fill = new QPushButton(QStringLiteral("Заполнить из счетов"));
    connect(edit, &QPushButton::clicked, this, [this] { editSelected(); });
    connect(duplicate, &QPushButton::clicked, this, [this] { duplicateSelected(); });
    connect(fill, &QPushButton::clicked, this, [this] { fillFromInvoices(); });
    m_searchField = UI::field(QStringLiteral("Поиск"), QString());
    m_searchField->setMinimumWidth(240);
    // textEdited fires for typing but not for setText(), so code that sets the search text has to
    // call refresh() itself.
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { refresh(); });

    auto* top = new QHBoxLayout;
    top->addWidget(header, 1);
    top->addWidget(edit);
    top->addWidget(duplicate);
    top->addWidget(fill);
    top->addWidget(m_searchField);

    m_table = new RightClickSelectingTableView;
    m_model = new ItemsModel(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Номенклатура"));
    ListTable::setUp(m_table);
    ListTable::installWidths(m_table, kWidthPrefix, ItemsModel::columnList());
    ListTable::keepWhole(m_table, {ItemsModel::Price});
    // The tracker becomes a child of the viewport, which deletes it. It watches the viewport
    // rather than the table because indexAt() and visualRect() in photoSpot() work in viewport
    // coordinates.
    new PhotoHoverTracker(m_table->viewport(), [this](const QPoint& at) { return photoSpot(at); });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) { cellClicked(index); });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // These two cells already act on a single click, so a double click there must not open the
        // editor as well.
        if (index.column() != ItemsModel::Photo && index.column() != ItemsModel::Delete) {
            editSelected();
        }
    });
    // For a scroll area the requested position is relative to the viewport, so the viewport does
    // the mapping to the screen.
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { makeContextMenu()->popup(m_table->viewport()->mapToGlobal(at)); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);
    root->addLayout(top);
    root->addWidget(m_table, 1);
    root->addWidget(buildAddRow());
}

QWidget* ItemsViewController::buildAddRow() {
    m_nameField = UI::field(QStringLiteral("Наименование товара/услуги"), QString());
    m_unitField = UI::field(QStringLiteral("шт"), QStringLiteral("шт"));
    m_unitField->setAccessibleName(QStringLiteral("Единица измерения"));
    m_unitField->setFixedWidth(50);
    m_priceField = UI::field(QStringLiteral("0,00"), QString());
    m_priceField->setAccessibleName(QStringLiteral("Цена"));
    m_priceField->setAlignment(Qt::AlignRight);
    m_priceField->setFixedWidth(100);
    auto* add = new QPushButton(QStringLiteral("Добавить"));
    connect(add, &QPushButton::clicked, this, [this] { addItem(); });
    for (QLineEdit* field : {m_nameField, m_unitField, m_priceField}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { addItem(); });
    }
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_nameField, 1);
    layout->addWidget(m_unitField);
    layout->addWidget(m_priceField);
    layout->addWidget(add);
    return row;
}

void ItemsViewController::refresh() {
    // setCurrency() stores the value without telling the view, so it goes before the refill, which
    // then shows the prices with the new symbol.
    m_model->setCurrency(store().data().settings.currency);
    m_model->refill(m_table, ItemList::rows(store().data().items, m_searchField->text()));
    m_follower->caughtUp();
}

void ItemsViewController::follow(const StoreChange& change) {
    // A new currency alters the text of every price cell, not just those of touched items, so it
    // takes the full refresh. Other settings changes fall through and leave the table alone unless
    // items changed too.
    if (change.items.replaced ||
        (change.settings && m_model->currency() != store().data().settings.currency)) {
        refresh();
        return;
    }
    if (change.items.isEmpty()) {
        return;
    }
    const Store& stored = store();
    const QList<Item>& all = stored.data().items;
    const QString search = m_searchField->text();
    m_model->placeRows(
        change.items.touched(),
        [&](const QUuid& id) -> std::optional<Item> {
            const Item* found = stored.findItem(id);
            // Runs the filter of refresh() on a list of this one item, so that both paths apply
            // the same search rule. A deleted item and one that does not match the search both
            // give none.
            if (!found || ItemList::rows({*found}, search).isEmpty()) {
                return std::nullopt;
            }
            return *found;
        },
        [&](const Item& a, const Item& b) {
            // Orders rows as the catalogue does: findItem() is taken to point into `all`, so
            // subtracting the start of the list gives the position, 2 for the third item. Both
            // records must still be stored for the subtraction to mean anything.
            return stored.findItem(a.id) - all.constData() < stored.findItem(b.id) - all.constData();
        });
}

std::optional<HoverSpot> ItemsViewController::photoSpot(const QPoint& at) const {
    const QModelIndex index = m_table->indexAt(at);
    if (!index.isValid() || index.column() != ItemsModel::Name || index.row() >= m_model->rows().size()) {
        return std::nullopt;
    }
    // The image may be none, and the tracker then shows nothing for this cell.
    return HoverSpot{m_table->visualRect(index),
                     ItemPhotos::image(store(), m_model->rows().at(index.row()).photo)};
}

void ItemsViewController::cellClicked(const QModelIndex& index) {
    if (index.column() == ItemsModel::Photo) {
        setPhoto(index.row());
    } else if (index.column() == ItemsModel::Delete) {
        deleteItemRow(index.row());
    }
}

void ItemsViewController::addItem() {
    // The name is the one field that must be filled; an empty unit gets a default below.
    if (m_nameField->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    Item item;
    item.name = m_nameField->text();
    item.unit = m_unitField->text().isEmpty() ? QStringLiteral("шт") : m_unitField->text();
    item.price = ItemList::addRowPrice(m_priceField->text());
    store().change([&item](AppData& data) { data.items.append(item); });
    // The unit field keeps its text, so it also applies to the next item.
    m_nameField->clear();
    m_priceField->clear();
    refresh();
    // The next item's name is typed next.
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void ItemsViewController::deleteItemRow(int row) {
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    // A copy, because the row may be replaced when the store changes while the id is still needed.
    const Item item = m_model->rows().at(row);
    ItemPhotos::remove(store(), item.photo);
    store().change([&item](AppData& data) {
        // Matches by id because row numbers follow the search: row 0 of a filtered table may be
        // the eighth item of the store.
        data.items.removeIf([&item](const Item& stored) { return stored.id == item.id; });
    });
    refresh();
}

void ItemsViewController::deleteSelected() {
    // The check also covers a current row that is not selected, which must not be deleted.
    if (selectedItem()) {
        deleteItemRow(m_table->currentIndex().row());
    }
}

// Returns a copy, so that the caller can go on using it while the store's list changes.
std::optional<Item> ItemsViewController::storedItem(const QUuid& id) const {
    for (const Item& item : store().data().items) {
        if (item.id == id) {
            return item;
        }
    }
    return std::nullopt;
}

std::optional<Item> ItemsViewController::selectedItem() const {
    const int row = m_table->currentIndex().row();
    // The current index can remain on a row after its selection is gone; such a row counts as no
    // selection, so commands do not act on a row that is not highlighted.
    if (row < 0 || row >= m_model->rows().size() || !m_table->selectionModel()->isRowSelected(row, {})) {
        return std::nullopt;
    }
    const Item& shown = m_model->rows().at(row);
    // The stored record is preferred, since the row's copy may be older; the copy serves when the
    // id is no longer stored.
    return storedItem(shown.id).value_or(shown);
}

void ItemsViewController::editSelected() {
    const std::optional<Item> item = selectedItem();
    if (!item) {
        QApplication::beep();
        return;
    }
    // The callback may run after this widget is destroyed; the guarded pointer is null then and
    // the refresh is skipped.
    QPointer<ItemsViewController> self(this);
    ItemEditorController::present(this, *item, [self](const Item&) {
        if (self) {
            self->refresh();
        }
    });
}

void ItemsViewController::duplicateSelected() {
    const std::optional<Item> item = selectedItem();
    if (!item) {
        QApplication::beep();
        return;
    }
    Item copy = *item;
    // The copy needs its own id, or lookups by id would find the original instead. It also needs
    // its own photo, because deleting either item removes the photo that item refers to.
    copy.id = newRecordId();
    copy.photo = ItemPhotos::duplicate(store(), item->photo);
    store().change([&item, &copy](AppData& data) { ItemList::insertAfter(data.items, item->id, copy); });
    refresh();
    // Looked up after refresh(), since only then can the copy have a row. A negative row means it
    // has none, and the selection stays as the refill restored it.
    const int row = m_model->rowOf(copy.id);
    if (row >= 0) {
        ListTable::selectRows(m_table, {row}, row);
        m_table->scrollTo(m_model->index(row, 0));
    }
}

void ItemsViewController::fillFromInvoices() {
    const QList<Item> added = ItemList::newFromInvoices(store().data());
    // With nothing to add the store is left untouched, but the message still appears, with a count
    // of 0.
    if (!added.isEmpty()) {
        store().change([&added](AppData& data) { data.items.append(added); });
        refresh();
    }
    Dialogs::current().showMessage(this, {QMessageBox::Information, QStringLiteral("Заполнение номенклатуры"),
                                          QStringLiteral("Заполнение номенклатуры"),
                                          ItemList::fillMessage(added.size())});
}

void ItemsViewController::setPhoto(int row) {
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    const Item item = m_model->rows().at(row);
    if (!item.photo) {
        pickPhoto(item);
        return;
    }
    auto* menu = new QMenu(this);
    // A new menu is made at each call; without this attribute closed menus would pile up as
    // children of this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions run later, when rows may have moved or the item may be gone, so they carry the
    // id and look the item up again.
    const QUuid id = item.id;
    menu->addAction(QStringLiteral("Заменить фото…"), this, [this, id] { replacePhoto(id); });
    menu->addAction(QStringLiteral("Удалить фото"), this, [this, id] { deletePhoto(id); });
    const QRect cell = m_table->visualRect(m_model->index(row, ItemsModel::Photo));
    menu->popup(m_table->viewport()->mapToGlobal(QPoint(cell.left(), cell.bottom() + 2)));
}

// `item` must be a copy held by the caller, not a reference into the rows or the store: it is read
// again after the file panel has closed and inside the store change.
void ItemsViewController::pickPhoto(const Item& item) {
    const std::optional<QString> chosen = UI::imagePanel(this);
    if (!chosen) {
        return;
    }
    // The new file is saved before the old photo is removed, so a failed copy leaves the item with
    // the photo it has.
    const std::optional<QString> saved = ItemPhotos::save(store(), *chosen);
    if (!saved) {
        Dialogs::current().showMessage(
            this, {QMessageBox::Warning, QString(), QStringLiteral("Не удалось скопировать файл"), *chosen});
        return;
    }
    ItemPhotos::remove(store(), item.photo);
    store().change([&item, &saved](AppData& data) {
        for (Item& stored : data.items) {
            if (stored.id == item.id) {
                stored.photo = saved;
                return;
            }
        }
    });
    refresh();
}

void ItemsViewController::replacePhoto(const QUuid& id) {
    // Fetched anew so that pickPhoto() removes the photo the item has now, not the one it had when
    // the menu opened.
    if (const std::optional<Item> item = storedItem(id)) {
        pickPhoto(*item);
    }
}

void ItemsViewController::deletePhoto(const QUuid& id) {
    const std::optional<Item> item = storedItem(id);
    if (!item) {
        return;
    }
    ItemPhotos::remove(store(), item->photo);
    store().change([&id](AppData& data) {
        for (Item& stored : data.items) {
            if (stored.id == id) {
                stored.photo.reset();
                return;
            }
        }
    });
    refresh();
}

QMenu* ItemsViewController::makeContextMenu() {
    // Read once, while the menu is built; the three commands check the selection again when they
    // run.
    const bool enabled = selectedItem().has_value();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Изменить…"), this, [this] { editSelected(); })->setEnabled(enabled);
    menu->addAction(QStringLiteral("Дублировать"), this, [this] { duplicateSelected(); })
        ->setEnabled(enabled);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Удалить"), this, [this] { deleteSelected(); })->setEnabled(enabled);
    return menu;
}
