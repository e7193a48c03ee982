#include "references/ui/ItemEditorController.h"

#include "app/kit/UI.h"
#include "model/Store.h"
#include "references/ui/ItemList.h"
#include "references/ui/SheetWindow.h"
#include "references/ui/TypedNumbers.h"
#include "model/TextDecoding.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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

    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Сохранить"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &ItemEditorController::save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(save);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(16);
    outer->addWidget(form, 1);
    outer->addLayout(buttons);
    setMinimumWidth(480);
}

void ItemEditorController::save() {
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString unit = TextDecoding::trimSpacesAndTabs(m_unitField->text());
    m_draft.name = name;
    m_draft.unit = unit.isEmpty() ? QStringLiteral("шт") : unit;
    m_draft.price = ItemList::editorPrice(m_priceField->text(), m_draft.price);
    const Item draft = m_draft;
    Store::shared()->change([&draft](AppData& data) {
        for (Item& item : data.items) {
            if (item.id == draft.id) {
                item = draft;
                return;
            }
        }
    });
    const Saved onSaved = m_onSaved;
    accept();
    if (onSaved) {
        onSaved(draft);
    }
}
