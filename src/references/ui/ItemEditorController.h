#pragma once

#include "model/Item.h"

#include <QDialog>

#include <functional>

class QLineEdit;

// The sheet that edits one catalogue item; "Сохранить" writes it back to the store.
class ItemEditorController : public QDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const Item&)>;

    static ItemEditorController* present(QWidget* opener, const Item& editing, Saved onSaved);

    void save();

private:
    ItemEditorController(QWidget* parent, Item draft, Saved onSaved);
    void build();

    Item m_draft;
    Saved m_onSaved;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_unitField = nullptr;
    QLineEdit* m_priceField = nullptr;
};
