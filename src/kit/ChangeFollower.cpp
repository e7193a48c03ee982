/*
 * Passes store changes to a visible screen at once and, for a hidden one, merely sets a flag that
 * the next Show event turns into a single catch-up. The flag starts set, so the first showing also
 * recomputes the screen.
 */
#include "kit/ChangeFollower.h"

#include "model/Notifications.h"

#include <QEvent>
#include <QWidget>

ChangeFollower::ChangeFollower(QWidget* screen, Apply apply, CatchUp catchUp)
    : QObject(screen)
    , m_screen(screen)
    , m_apply(std::move(apply))
    , m_catchUp(std::move(catchUp)) {
    connect(&Notifications::instance(), &Notifications::storeChanged, this,
            [this](const StoreChange& change) { received(change); });
    screen->installEventFilter(this);
}

bool ChangeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_screen && event->type() == QEvent::Show && m_missed) {
        m_catchUp();
        m_missed = false;
    }
    return QObject::eventFilter(watched, event);
}

void ChangeFollower::received(const StoreChange& change) {
    if (change.isEmpty()) {
        return;
    }
    // Also false while a parent of the screen is hidden.
    if (!m_screen->isVisible()) {
        m_missed = true;
        return;
    }
    m_apply(change);
}
