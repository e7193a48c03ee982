/*
 * Passes a local file to the desktop through the current Dialogs and turns a refusal into a
 * warning.
 */
#include "kit/DesktopOpen.h"

#include "kit/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace DesktopOpen {

bool openPDF(QWidget* parent, const QString& path) {
    if (Dialogs::current().openUrl(QUrl::fromLocalFile(path))) {
        return true;
    }
    // For /tmp/a.pdf the message names a.pdf and /tmp; filling both places in one arg call keeps a
    // "%2" in a file name literal.
    const QFileInfo file(path);
    const QString title = QStringLiteral("Не удалось открыть PDF");
    Dialogs::current().showMessage(
        parent, {QMessageBox::Warning, title, title,
                 QStringLiteral("Нет программы для просмотра PDF. Файл «%1» сохранён в папке %2.")
                     .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()))});
    return false;
}

} // namespace DesktopOpen
