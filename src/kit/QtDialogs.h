#pragma once

#include "kit/Dialogs.h"

// The dialogs a user sees: QMessageBox, QFileDialog, QPrintDialog, QDesktopServices.
class QtDialogs : public Dialogs {
public:
    void showMessage(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    QStringList openFiles(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> openFolder(QWidget* parent, const FolderRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    int ask(QWidget* parent, const QuestionRequest& request) override;
    bool openUrl(const QUrl& url) override;

    // Where a dialog asked to start in `folder` opens: the folder, else its nearest existing parent
    // (a missing Downloads folder starts at home); empty stays empty.
    static QString existingStart(const QString& folder);
    // Every alert and question is titled with the application's name (the message is in the box) and
    // is wide enough that a short informative text (an address, a file name) keeps to a line or two.
    static void dress(QMessageBox& box);
};
