/*
 * Asks for a deletion to be confirmed through the shared Dialogs object, with the safe choice
 * preset.
 */
#include "kit/DeleteQuestion.h"

#include "kit/Dialogs.h"

namespace DeleteQuestion {

bool confirmed(QWidget* parent, const QString& text, const QString& informativeText) {
    QuestionRequest question;
    question.icon = QMessageBox::Warning;
    question.title = text;
    question.text = text;
    question.informativeText = informativeText;
    question.buttons = {QStringLiteral("Удалить"), QStringLiteral("Отмена")};
    // Buttons are numbered from 0 in list order: Escape and the default both mean 1, cancelling,
    // and only 0 confirms.
    question.escapeButton = 1;
    question.defaultButton = 1;
    return Dialogs::current().ask(parent, question) == 0;
}

} // namespace DeleteQuestion
