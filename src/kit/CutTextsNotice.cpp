/*
 * Shows the given notice as an information message through the shared Dialogs object, unless it is
 * empty.
 */
#include "kit/CutTextsNotice.h"

#include "kit/Dialogs.h"

namespace CutTextsNotice {

void tell(QWidget* parent, const QString& notice) {
    if (notice.isEmpty())
        return;
    const QString title = QStringLiteral("Текст сокращён");
    Dialogs::current().showMessage(parent, {QMessageBox::Information, title, title, notice});
}

} // namespace CutTextsNotice
