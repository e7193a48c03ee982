#pragma once

// Dialogs answered from a script: each file dialog and question takes the next queued answer
// (none: cancel); every request is kept for the test to read.

#include "app/kit/Dialogs.h"

#include <QList>
#include <QUrl>

#include <optional>

class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() { Dialogs::setCurrent(this); }
    ~ScriptedDialogs() override { Dialogs::setCurrent(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void showMessage(QWidget*, const MessageRequest& request) override { messages.append(request); }
    // The next queued answer; none queued: -1, as if the box was closed.
    int ask(QWidget*, const QuestionRequest& request) override {
        questions.append(request);
        return answers.isEmpty() ? -1 : answers.takeFirst();
    }
    std::optional<QString> openFile(QWidget*, const FileRequest& request) override {
        openRequests.append(request);
        return next();
    }
    std::optional<QString> saveFile(QWidget*, const FileRequest& request) override {
        saveRequests.append(request);
        return next();
    }
    void openUrl(const QUrl& url) override { openedUrls.append(url); }

    QList<std::optional<QString>> fileAnswers;
    QList<int> answers;
    QList<MessageRequest> messages;
    QList<QuestionRequest> questions;
    QList<FileRequest> openRequests;
    QList<FileRequest> saveRequests;
    QList<QUrl> openedUrls;

private:
    std::optional<QString> next() { return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst(); }
};
