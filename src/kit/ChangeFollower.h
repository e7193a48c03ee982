#pragma once

#include "model/StoreChange.h"

#include <QObject>

#include <functional>

class QWidget;

// Hands a screen the store's changes while it is shown. A hidden screen is told nothing: it only
// learns that it missed changes, and recomputes itself once when it is shown again.
class ChangeFollower : public QObject {
public:
    using Apply = std::function<void(const StoreChange& change)>;

    // Owned by `screen`.
    ChangeFollower(QWidget* screen, Apply apply);

    // Whether changes came while the screen was hidden, since it last caught up.
    bool missedChanges() const { return m_missed; }
    // The screen has recomputed itself from the store.
    void caughtUp() { m_missed = false; }

private:
    void received(const StoreChange& change);

    QWidget* m_screen;
    Apply m_apply;
    bool m_missed = false;
};
