#include "kit/AppWindows.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>

namespace {

// Owners alive, oldest first; a test's owner may be followed by an application's own for a while.
QList<AppWindows*>& owners() {
    static QList<AppWindows*> alive;
    return alive;
}

void deleteWindow(QPointer<QWidget>& window) {
    // Ownership is taken back from a window that was closed but whose deferred deletion is still
    // queued: deleting it now also drops that event.
    std::unique_ptr<QWidget> owned(window.data());
    window.clear();
}

} // namespace

AppWindows::AppWindows() {
    owners().append(this);
}

AppWindows::~AppWindows() {
    for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
        deleteWindow(*it);
    }
    m_free.clear();
    for (auto it = m_singles.rbegin(); it != m_singles.rend(); ++it) {
        deleteWindow(it->second);
    }
    m_singles.clear();
    owners().removeOne(this);
}

AppWindows* AppWindows::current() {
    return owners().isEmpty() ? nullptr : owners().constLast();
}

AppWindows& AppWindows::owner() {
    AppWindows* windows = current();
    if (!windows) {
        qFatal("AppWindows: a window was made without an owner of the application's windows");
    }
    return *windows;
}

void AppWindows::adopt(QWidget* window) {
    AppWindows& windows = owner();
    windows.m_free.removeIf([](const QPointer<QWidget>& kept) { return kept.isNull(); });
    windows.m_free.append(window);
}

void AppWindows::keepSingle(const QMetaObject* kind, QWidget* window) {
    m_singles.removeIf([](const auto& kept) { return kept.second.isNull(); });
    m_singles.append({kind, window});
}

QWidget* AppWindows::singleOf(const QMetaObject* kind) const {
    const auto found = std::find_if(m_singles.begin(), m_singles.end(),
                                    [kind](const auto& kept) { return kept.first == kind; });
    return found == m_singles.end() ? nullptr : found->second.data();
}

void AppWindows::forgetSingle(const QMetaObject* kind) {
    for (auto& [keptKind, window] : m_singles) {
        if (keptKind == kind && window) {
            window->hide();
            deleteWindow(window);
        }
    }
    m_singles.removeIf([kind](const auto& kept) { return kept.first == kind; });
}
