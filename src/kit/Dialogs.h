#pragma once

// Every file, print and message dialog of the windows goes through here, so tests can answer them.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QPrinter;
class QWidget;

struct MessageRequest {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QString informativeText;
};

struct FileRequest {
    QString caption;
    QString folder;        // where the dialog starts; empty: the dialog's own choice
    QString suggestedName; // save dialogs: the name in the name field
    QStringList nameFilters;
};

struct FolderRequest {
    QString caption;
    QString folder;      // where the dialog starts
    QString acceptLabel; // the confirming button's title; empty: the dialog's own
};

// A message with a choice of buttons; the answer is the index of the pressed button.
struct QuestionRequest {
    QMessageBox::Icon icon = QMessageBox::Question;
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;   // left to right as the user reads them
    int escapeButton = -1; // the button Escape presses; -1: the box's own choice
    int defaultButton = 0; // the button Return presses
    // The buttons after which the caller goes on to another window (it closes the opener's window, or
    // opens the next one): the keys are left for that window instead of going back to the opener first,
    // where a reader would hear a stop on the way.
    QList<int> goingOn = {};
};

// Every dialog of the real seam hands the keys back when it closes: the window that was active before
// is activated again and its focus returns to the widget that had it (a question answered by one of its
// `goingOn` buttons excepted).
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal; returns once the user has closed the message.
    virtual void showMessage(QWidget* parent, const MessageRequest& request) = 0;
    // The chosen path; none on cancel.
    virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
    // One or more existing files, in the order chosen; empty on cancel.
    virtual QStringList openFiles(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
    // A folder (new ones may be made in the dialog); none on cancel.
    virtual std::optional<QString> openFolder(QWidget* parent, const FolderRequest& request) = 0;
    // The print dialog on `printer`; true when the user chose to print.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The index of the button pressed; -1 when the question was closed without one.
    virtual int ask(QWidget* parent, const QuestionRequest& request) = 0;
    // Hands an address or a file to the desktop (browser, PDF viewer, file manager); false when no
    // program took it.
    virtual bool openUrl(const QUrl& url) = 0;

    // The dialogs in use: the real Qt dialogs unless a test installed its own.
    static Dialogs& current();
    // Not owned; null puts the real dialogs back.
    static void setCurrent(Dialogs* dialogs);
};
