/*
 * Edits one catalogue item in a dialog. The item is copied into a draft that fills the fields;
 * saving reads them back into the draft, stores it and then reports it through the callback. An
 * empty name stops the save, while an empty unit or an unreadable price falls back to a usable
 * value.
 */
#include "references/ui/ItemEditorController.h"

#include "kit/UI.h"
#include "references/ui/EditorSheet.h"
#include "references/ui/ItemList.h"
#include "references/ui/SheetWindow.h"
#include "references/ui/TypedNumbers.h"
#include "model/TextDecoding.h"

#include <QApplication>
#include <QLineEdit>

ItemEditorController* ItemEditorController::present(QWidget* opener, const Item& editing, Saved onSaved) {
    auto* editor = new ItemEditorController(SheetWindow::host(opener), editing, std::move(onSaved));
    SheetWindow::open(editor, 480, 150);
    return editor;
}

ItemEditorController::ItemEditorController(QWidget* parent, Item draft, Saved onSaved)
    : QDialog(parent)
    , m_draft(std::move(draft))
    , m_onSaved(std::move(onSaved)) {
    setWindowTitle(QStringLiteral("Изменить номенклатуру"));
    build();
}

void ItemEditorController::build() {
    m_nameField = UI::field(QStringLiteral("Наименование товара/услуги"), m_draft.name);
    m_unitField = UI::field(QStringLiteral("шт"), m_draft.unit);
    m_priceField = UI::field(QStringLiteral("0.00"), ItemList::priceText(m_draft.price));
    m_priceField->setAlignment(Qt::AlignRight);
    QWidget* form = UI::vstack(
        {UI::formRow({{QStringLiteral("Наименование"), m_nameField, std::nullopt, std::nullopt}}, 110, 8, 0),
         UI::formRow({{QStringLiteral("Ед. изм."), m_unitField, std::nullopt, 70},
                      {QStringLiteral("Цена"), m_priceField, 40, 130}},
                     110, 8, 0)},
        12, std::nullopt);

    EditorSheet::layOut(this, form, QStringLiteral("Сохранить"), [this] { save(); });
    setMinimumWidth(480);
}

void ItemEditorController::save() {
    const QString name = m_nameField->text().trimmed();
    // The name is tested before the draft is touched, so a refused save changes nothing and the
    // dialog stays open.
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString unit = TextDecoding::trimSpacesAndTabs(m_unitField->text());
    m_draft.name = name;
    m_draft.unit = unit.isEmpty() ? QStringLiteral("шт") : unit;
    // The draft's own price is the fallback: with 150 stored, "abc" keeps 150, "12,5" gives 12.5
    // and "-5" gives 0.
    m_draft.price = ItemList::editorPrice(m_priceField->text(), m_draft.price);
    const Item draft = m_draft;
    // Stored before it is reported, so the callback runs when the store has already been given the
    // item.
    EditorSheet::store(&AppData::items, draft, false);
    EditorSheet::acceptAndReport(this, m_onSaved, draft);
}
