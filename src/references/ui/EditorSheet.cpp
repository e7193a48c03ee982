/*
 * Builds the frame shared by editing sheets: the caller's form on top, taking the spare height,
 * and below it the cancelling button at one end and the confirming one at the other.
 */
#include "references/ui/EditorSheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace EditorSheet {

void layOut(QDialog* sheet, QWidget* form, const QString& confirmTitle,
            const std::function<void()>& confirm) {
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    // A focused auto-default button would take Return over from the confirming one.
    cancel->setAutoDefault(false);
    auto* confirmButton = new QPushButton(confirmTitle);
    confirmButton->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    QObject::connect(confirmButton, &QPushButton::clicked, sheet, confirm);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(confirmButton);

    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(16);
    outer->addWidget(form, 1);
    outer->addLayout(buttons);
}

} // namespace EditorSheet
