#pragma once

// Dialogs answered from a script: each file or folder dialog and each question takes the next queued
// answer (none: cancel); every request is kept for the test to read.

#include "kit/Dialogs.h"

#include <QList>
#include <QPrinter>
#include <QUrl>

#include <functional>
#include <optional>

class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() { Dialogs::setCurrent(this); }
    ~ScriptedDialogs() override { Dialogs::setCurrent(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void showMessage(QWidget*, const MessageRequest& request) override { messages.append(request); }
    std::optional<QString> openFile(QWidget*, const FileRequest& request) override {
        openRequests.append(request);
        return next();
    }
    // Takes the next queued list of files (none: cancel).
    QStringList openFiles(QWidget*, const FileRequest& request) override {
        openRequests.append(request);
        return filesAnswers.isEmpty() ? QStringList() : filesAnswers.takeFirst();
    }
    std::optional<QString> saveFile(QWidget*, const FileRequest& request) override {
        saveRequests.append(request);
        return next();
    }
    std::optional<QString> openFolder(QWidget*, const FolderRequest& request) override {
        folderRequests.append(request);
        return next();
    }
    // Sets the printer up with the next queued choice, else prints into the next queued PDF file
    // (neither: cancel); keeps the resolution it was handed.
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        printResolutions.append(printer.resolution());
        if (!printerChoices.isEmpty()) {
            printerChoices.takeFirst()(printer);
            return true;
        }
        if (printAnswers.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printAnswers.takeFirst());
        return true;
    }
    // Each question takes the next queued answer (none: closed without a button).
    int ask(QWidget*, const QuestionRequest& request) override {
        questions.append(request);
        if (beforeAnswer) {
            beforeAnswer(request);
        }
        return answers.isEmpty() ? -1 : answers.takeFirst();
    }
    // Kept; the desktop opens it unless the test says no program does.
    bool openUrl(const QUrl& url) override {
        openedUrls.append(url);
        return opensUrls;
    }

    QList<std::optional<QString>> fileAnswers;
    QList<QStringList> filesAnswers;
    QList<MessageRequest> messages;
    QList<QString> printAnswers;
    // What a user picks in the print dialog: the printer, copies, range …
    QList<std::function<void(QPrinter&)>> printerChoices;
    QList<int> printResolutions;
    QList<FileRequest> openRequests;
    QList<FileRequest> saveRequests;
    QList<FolderRequest> folderRequests;
    QList<int> answers;
    QList<QuestionRequest> questions;
    // Runs while each question is up, before its answer.
    std::function<void(const QuestionRequest&)> beforeAnswer;
    QList<QUrl> openedUrls;
    bool opensUrls = true;

private:
    std::optional<QString> next() { return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst(); }
};
