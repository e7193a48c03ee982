#include "kit/ChangeFollower.h"

#include "model/Notifications.h"

#include <QWidget>

ChangeFollower::ChangeFollower(QWidget* screen, Apply apply)
    : QObject(screen)
    , m_screen(screen)
    , m_apply(std::move(apply)) {
    connect(&Notifications::instance(), &Notifications::storeChanged, this,
            [this](const StoreChange& change) { received(change); });
}

void ChangeFollower::received(const StoreChange& change) {
    if (change.isEmpty()) {
        return;
    }
    if (!m_screen->isVisible()) {
        m_missed = true;
        return;
    }
    m_apply(change);
}
