/*
 * Saves PDF bytes and opens the result; an empty document and a failed write share one alert, told
 * apart by the reason in its text.
 */
#include "app/waybills/SavedDocument.h"

#include "kit/DesktopOpen.h"
#include "kit/Dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace SavedDocument {

bool writeAndOpen(QWidget* parent, const QString& path, const QByteArray& pdf) {
    QString failure;
    if (pdf.isEmpty()) {
        failure = QStringLiteral("документ не построен");
    } else {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any
        // of the three steps leaves an existing file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
            failure = file.errorString();
        }
    }
    if (!failure.isEmpty()) {
        QApplication::beep();
        const QString title = QStringLiteral("Не удалось сохранить PDF");
        Dialogs::current().showMessage(
            parent, {QMessageBox::Warning, title, title,
                     QStringLiteral("Файл «%1» не записан: %2").arg(QFileInfo(path).fileName(), failure)});
        return false;
    }
    DesktopOpen::openPDF(parent, path);
    return true;
}

} // namespace SavedDocument
