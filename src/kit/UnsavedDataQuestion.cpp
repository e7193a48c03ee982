/*
 * Tries to write the store and, while that fails with changes still pending, asks the user again
 * and again until a write succeeds or another answer ends the loop. Separately, it counts the live
 * QuitCheck objects so that other code can tell a quit is being checked.
 */
#include "kit/UnsavedDataQuestion.h"

#include "kit/Dialogs.h"
#include "model/Store.h"

namespace UnsavedDataQuestion {

namespace {

// A count rather than a flag, so with nested checks the end of the inner one leaves underWay()
// true.
int quitChecks = 0;

} // namespace

QuitCheck::QuitCheck() {
    ++quitChecks;
}

QuitCheck::~QuitCheck() {
    --quitChecks;
}

bool QuitCheck::underWay() {
    return quitChecks > 0;
}

Answer saveOrAsk(Store& store, QWidget* over, const QString& leaving, const QString& consequence) {
    // A failed write with no unsaved changes also ends the loop and counts as Saved.
    while (!store.writeNow() && store.hasUnsavedChanges()) {
        const QString title = QStringLiteral("Не удалось сохранить данные");
        const int answer =
            Dialogs::current().ask(over, {QMessageBox::Warning,
                                          title,
                                          QStringLiteral("Не удалось сохранить данные: ") + store.saveError(),
                                          consequence,
                                          {QStringLiteral("Повторить"), leaving, QStringLiteral("Отмена")},
                                          2,
                                          0,
                                          {0, 1}}); // the window goes, or asks again
        // Answers are indexes into the button list: 0 tries again, 1 leaves, and whatever else
        // comes back means Stay.
        if (answer == 1) {
            return Answer::LeaveUnsaved;
        }
        if (answer != 0) {
            return Answer::Stay;
        }
    }
    return Answer::Saved;
}

} // namespace UnsavedDataQuestion
