/*
 * Sets Qt::WindowDoesNotAcceptFocus on the shown ordinary windows and dialogs and remembers them
 * in one static list. A focus change to a window outside that list, or a direct call, clears the
 * flag again. The first hold installs the focus watcher, which then stays connected.
 */
#include "kit/KeysOnHold.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

QList<QPointer<QWidget>>& held() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

bool isHeld(const QWindow* window) {
    for (const QPointer<QWidget>& top : std::as_const(held())) {
        if (top && top->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

void watchTheFocus() {
    static bool watching = false;
    if (watching) {
        return;
    }
    watching = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
        // A null focus means no window of the program has it, so the hold goes on.
        if (focus && !held().isEmpty() && !isHeld(focus)) {
            KeysOnHold::release();
        }
    });
}

} // namespace

namespace KeysOnHold {

void untilTheNextWindow() {
    watchTheFocus();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QWindow* handle = top->windowHandle();
        const Qt::WindowType type = top->windowType();
        // Windows that already refuse the focus are skipped: release() then clears only flags set
        // here, and a second hold lists no window twice.
        if (handle && top->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
            !handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
            held().append(top);
        }
    }
}

void release() {
    // The list is emptied before any flag changes, so a focus change caused by the loop finds
    // nothing left to release.
    const QList<QPointer<QWidget>> windows = std::exchange(held(), {});
    for (const QPointer<QWidget>& top : windows) {
        if (top && top->windowHandle()) {
            top->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        }
    }
}

bool holds(const QWidget* window) {
    return window && held().contains(const_cast<QWidget*>(window));
}

} // namespace KeysOnHold
