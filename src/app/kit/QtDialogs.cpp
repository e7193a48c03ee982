/*
 * Carries out the requests of the Dialogs interface with Qt's own message boxes and file dialogs,
 * turning their results into plain values: a button's index or an optional path.
 */
#include "app/kit/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {

// Qt's file dialogs return an empty string on cancel; callers get nullopt instead.
std::optional<QString> chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

void QtDialogs::showMessage(QWidget* parent, const MessageRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok, parent);
    box.setInformativeText(request.informativeText);
    box.exec();
}

int QtDialogs::ask(QWidget* parent, const QuestionRequest& request) {
    QMessageBox box(QMessageBox::Question, QString(), request.text, QMessageBox::NoButton, parent);
    box.setInformativeText(request.informativeText);
    // Keeps the buttons in request order, since the answer is a position in this list.
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons) {
        buttons.append(box.addButton(title, QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    }
    // All buttons share AcceptRole, so with several of them Qt cannot work out which one Escape
    // means; an index out of range leaves that unset.
    if (request.escapeButton >= 0 && request.escapeButton < buttons.size()) {
        box.setEscapeButton(buttons.at(request.escapeButton));
    }
    box.exec();
    // Gives -1 when the clicked button is not from the request, as with an empty list, where Qt
    // adds its own OK.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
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
