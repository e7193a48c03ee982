#include "kit/QtDialogs.h"

#include "kit/KeysOnHold.h"
#include "kit/UI.h"
#include "kit/WindowActivation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Longer than this, an informative text wraps.
constexpr int kMaxTextWidth = 560;

// The window the last dialog was opened from, while it takes no focus: a window manager that looks for
// a window to focus once the dialog goes passes over it. The keys go back to it on the next turn of the
// event loop, unless a dialog opens first (an alert right after a file dialog), which takes it over: a
// reader hears the window once, after the last dialog. After an answer that goes on it gets no keys
// back, and takes the focus again once another window of ours has it or another dialog starts.
struct Opener {
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
    bool keysBack = false;
};

Opener& opener() {
    static Opener held;
    return held;
}

void takeFocus(QWidget* window, bool takes) {
    if (takes && KeysOnHold::holds(window)) {
        return;
    }
    if (!takes) {
        WindowActivation::passOfferedFocusToDialogs();
    }
    if (window && window->windowHandle()) {
        window->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    }
}

void letTheOpenerIn() {
    Opener& held = opener();
    takeFocus(held.window, true);
    held = Opener();
}

void giveTheKeysBack() {
    if (!opener().keysBack) {
        return;
    }
    const QPointer<QWidget> window = opener().window;
    letTheOpenerIn();
    if (window && window->isVisible()) {
        UI::activate(window);
    }
}

// Held until another window of ours has the focus.
void holdTheLeftOpener(QWidget* window) {
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
            const Opener& held = opener();
            if (focus && held.window && !held.keysBack && focus != held.window->windowHandle()) {
                letTheOpenerIn();
            }
        });
    }
    opener() = {window, nullptr, false};
}

// Remembers the active window and its focus widget while a dialog runs and gives both back after:
// a window manager otherwise activates whatever it likes once the dialog goes (the window behind a
// sheet, or none), and a button that opened a file dialog may be left without the focus.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* parent) {
        Opener& held = opener();
        if (held.keysBack && held.window && held.window->isVisible()) {
            // The dialog before has just gone: the keys go back to its opener after this one.
            m_window = held.window;
            m_focus = held.focus;
            held = Opener();
        } else {
            letTheOpenerIn();
            m_window = QApplication::activeWindow();
            m_focus = QApplication::focusWidget();
            if (!m_window && parent) {
                m_window = parent->window();
            }
            takeFocus(m_window, false);
        }
        if (m_focus && m_focus->window() != m_window) {
            m_focus = nullptr;
        }
        holdOthersOut();
    }
    ~FocusReturn() {
        letOthersIn();
        if (m_leftToTheNext) {
            return;
        }
        if (!m_window || !m_window->isVisible()) {
            takeFocus(m_window, true);
            return;
        }
        // The window manager may give the window the focus while a pop-up of the dialog (the file
        // name's completer) is still open: the widgets then miss the activation, and nothing has the
        // focus until another window is activated. They are told again.
        const QWindow* handle = m_window->windowHandle();
        if (handle && QGuiApplication::focusWindow() == handle && QApplication::activeWindow() != m_window) {
            QApplication::setActiveWindow(m_window);
        }
        if (m_focus && m_focus->isVisible() && m_focus->isEnabled()) {
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
        }
        letTheOpenerIn();
        opener() = {m_window, m_focus, true};
        QTimer::singleShot(0, qApp, &giveTheKeysBack);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // The caller goes on to another window, which takes the keys. Called before the dialog goes, so
    // that the opener stays out of the focus after it.
    void leaveToTheNext() {
        m_leftToTheNext = true;
        holdTheLeftOpener(m_window);
    }

private:
    // While the dialog runs, the program's other windows take no focus from the window manager: when
    // the dialog goes, some managers give the focus to the topmost ordinary window (xfwm4 passes over
    // a sheet for the main window under it), and a screen reader would hear that window before ours.
    void holdOthersOut() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QWindow* handle = top->windowHandle();
            const Qt::WindowType type = top->windowType();
            if (top != m_window && handle && top->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
                !handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
                WindowActivation::passOfferedFocusToDialogs();
                handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
                m_heldOut.append(top);
            }
        }
    }
    void letOthersIn() {
        for (const QPointer<QWidget>& top : std::as_const(m_heldOut)) {
            if (top && top->windowHandle() && !KeysOnHold::holds(top)) {
                top->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            }
        }
        m_heldOut.clear();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QList<QPointer<QWidget>> m_heldOut;
    bool m_leftToTheNext = false;
};

// A dialog on the heap, owned by its parent: a parent that goes while the dialog runs (an editor
// closed when the window takes another data file) deletes it, where it would free a dialog on the
// caller's stack. Null from then on; otherwise it goes with the call.
template <typename Dialog> class OwnedByParent {
public:
    template <typename... Args>
    explicit OwnedByParent(Args&&... args)
        : m_dialog(new Dialog(std::forward<Args>(args)...)) {}
    ~OwnedByParent() { const std::unique_ptr<Dialog> last(m_dialog.data()); }
    OwnedByParent(const OwnedByParent&) = delete;
    OwnedByParent& operator=(const OwnedByParent&) = delete;

    Dialog* operator->() const { return m_dialog; }
    Dialog& operator*() const { return *m_dialog; }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<Dialog> m_dialog;
};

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
    const FocusReturn focusReturn(parent);
    const OwnedByParent<QMessageBox> box(request.icon, request.title, request.text, QMessageBox::Ok, parent);
    box->setInformativeText(request.informativeText);
    dress(*box);
    box->exec();
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
    const FocusReturn focusReturn(parent);
    return chosen(QFileDialog::getOpenFileName(parent, request.caption, existingStart(request.folder),
                                               request.nameFilters.join(";;")));
}

QStringList QtDialogs::openFiles(QWidget* parent, const FileRequest& request) {
    const FocusReturn focusReturn(parent);
    return QFileDialog::getOpenFileNames(parent, request.caption, existingStart(request.folder),
                                         request.nameFilters.join(";;"));
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
    const FocusReturn focusReturn(parent);
    const QString start = request.folder.isEmpty()
                              ? request.suggestedName
                              : QDir(existingStart(request.folder)).filePath(request.suggestedName);
    return chosen(
        QFileDialog::getSaveFileName(parent, request.caption, start, request.nameFilters.join(";;")));
}

std::optional<QString> QtDialogs::openFolder(QWidget* parent, const FolderRequest& request) {
    const FocusReturn focusReturn(parent);
    const OwnedByParent<QFileDialog> dialog(parent, request.caption, existingStart(request.folder));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.acceptLabel.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    }
    if (dialog->exec() != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return chosen(dialog->selectedFiles().first());
}

int QtDialogs::ask(QWidget* parent, const QuestionRequest& request) {
    FocusReturn focusReturn(parent);
    const OwnedByParent<QMessageBox> box(request.icon, request.title, request.text, QMessageBox::NoButton,
                                         parent);
    box->setInformativeText(request.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons) {
        buttons.append(
            box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (request.defaultButton >= 0 && request.defaultButton < buttons.size()) {
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.at(request.defaultButton)));
    }
    if (request.escapeButton >= 0 && request.escapeButton < buttons.size()) {
        box->setEscapeButton(buttons.at(request.escapeButton));
    }
    // Before the box goes, so that the window manager never hands the focus back to the asking window.
    QObject::connect(&*box, &QMessageBox::buttonClicked, &*box, [&](QAbstractButton* clicked) {
        if (request.goingOn.contains(int(buttons.indexOf(clicked)))) {
            focusReturn.leaveToTheNext();
        }
    });
    dress(*box);
    box->exec();
    // A box gone with its parent was answered by nobody.
    return box ? int(buttons.indexOf(box->clickedButton())) : -1;
}

void QtDialogs::dress(QMessageBox& box) {
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    // A wrapped label asks for a narrow column; the box's grid gets a row as wide as the text's longest
    // line, within bounds, so that it wraps only when long.
    const QFontMetrics metrics(box.font());
    int longest = 0;
    for (const QString& line : box.informativeText().split(u'\n')) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || longest == 0) {
        return;
    }
    const QMargins margins = grid->contentsMargins();
    const int besideText = margins.left() + margins.right() + box.iconPixmap().width() +
                           std::max(grid->horizontalSpacing(), 6) * 2 + metrics.averageCharWidth() * 2;
    const int width = std::min(longest, kMaxTextWidth) + besideText;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

bool QtDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    const FocusReturn focusReturn(parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
