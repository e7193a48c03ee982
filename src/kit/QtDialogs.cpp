#include "kit/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {

std::optional<QString> chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

QString QtDialogs::existingStart(const QString& folder) {
    if (folder.isEmpty()) {
        return folder;
    }
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!dir.exists() && !dir.isRoot()) {
        dir.setPath(QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(".."))));
    }
    return dir.path();
}

void QtDialogs::showMessage(QWidget* parent, const MessageRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok, parent);
    box.setInformativeText(request.informativeText);
    box.exec();
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
    return chosen(QFileDialog::getOpenFileName(parent, request.caption, existingStart(request.folder),
                                               request.nameFilters.join(";;")));
}

QStringList QtDialogs::openFiles(QWidget* parent, const FileRequest& request) {
    return QFileDialog::getOpenFileNames(parent, request.caption, existingStart(request.folder),
                                         request.nameFilters.join(";;"));
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
    const QString start = request.folder.isEmpty()
                              ? request.suggestedName
                              : QDir(existingStart(request.folder)).filePath(request.suggestedName);
    return chosen(
        QFileDialog::getSaveFileName(parent, request.caption, start, request.nameFilters.join(";;")));
}

std::optional<QString> QtDialogs::openFolder(QWidget* parent, const FolderRequest& request) {
    QFileDialog dialog(parent, request.caption, existingStart(request.folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.acceptLabel.isEmpty()) {
        dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return chosen(dialog.selectedFiles().first());
}

int QtDialogs::ask(QWidget* parent, const QuestionRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::NoButton, parent);
    box.setInformativeText(request.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons) {
        buttons.append(
            box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    }
    if (request.escapeButton >= 0 && request.escapeButton < buttons.size()) {
        box.setEscapeButton(buttons.at(request.escapeButton));
    }
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

void QtDialogs::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}
