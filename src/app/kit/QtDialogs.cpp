#include "app/kit/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

namespace {

std::optional<QString> chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

void QtDialogs::showMessage(QWidget* parent, const MessageRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok, parent);
    box.setInformativeText(request.informativeText);
    box.exec();
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
    return chosen(QFileDialog::getOpenFileName(parent, request.caption, request.folder,
                                               request.nameFilters.join(";;")));
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
    const QString start = request.folder.isEmpty() ? request.suggestedName
                                                   : QDir(request.folder).filePath(request.suggestedName);
    return chosen(
        QFileDialog::getSaveFileName(parent, request.caption, start, request.nameFilters.join(";;")));
}

void QtDialogs::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}
