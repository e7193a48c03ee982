/*
 * Implements the Dialogs interface with modal Qt dialogs and keeps no state between calls; a call
 * that shows a dialog returns once the user closes it.
 */
#pragma once

#include "app/kit/Dialogs.h"

// The dialogs a user sees: QMessageBox, QFileDialog, QDesktopServices.
class QtDialogs : public Dialogs {
public:
    void showMessage(QWidget* parent, const MessageRequest& request) override;
    int ask(QWidget* parent, const QuestionRequest& request) override;
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    void openUrl(const QUrl& url) override;
};
