#include "references/ui/EditorSheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace EditorSheet {

void layOut(QDialog* sheet, QWidget* form, const std::function<void()>& save) {
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setAutoDefault(false);
    auto* saveButton = new QPushButton(QStringLiteral("Сохранить"));
    saveButton->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    QObject::connect(saveButton, &QPushButton::clicked, sheet, save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);

    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(16);
    outer->addWidget(form, 1);
    outer->addLayout(buttons);
}

} // namespace EditorSheet
