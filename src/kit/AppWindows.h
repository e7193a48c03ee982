#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

struct QMetaObject;

// The owner of the windows that have no parent window: the one window of a kind (settings, help)
// and free windows (a sheet shown without a window under it). The application object keeps one and
// ends it before QApplication, so no window outlives the event machinery it needs. Ending it deletes
// what is still open: the free windows, newest first, then the single windows, newest first.
class AppWindows {
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // The owner made last of those still alive; null when there is none.
    static AppWindows* current();

    // Takes a parentless window until it closes by itself (Qt::WA_DeleteOnClose) or the owner ends.
    static void adopt(QWidget* window);

    // The one window of type W, made by `make` on first use.
    template <typename W> static W& single(const std::function<W*()>& make) {
        if (W* open = existing<W>()) {
            return *open;
        }
        W* made = make();
        owner().keepSingle(&W::staticMetaObject, made);
        return *made;
    }
    // The one window of type W when it has been made; null otherwise.
    template <typename W> static W* existing() {
        AppWindows* windows = current();
        return windows ? static_cast<W*>(windows->singleOf(&W::staticMetaObject)) : nullptr;
    }
    // Hides and deletes the window of type W, so the next single() makes a new one.
    template <typename W> static void forget() {
        if (AppWindows* windows = current()) {
            windows->forgetSingle(&W::staticMetaObject);
        }
    }

private:
    static AppWindows& owner();
    void keepSingle(const QMetaObject* kind, QWidget* window);
    QWidget* singleOf(const QMetaObject* kind) const;
    void forgetSingle(const QMetaObject* kind);

    QList<QPointer<QWidget>> m_free;
    // In the order they were made.
    QList<std::pair<const QMetaObject*, QPointer<QWidget>>> m_singles;
};
