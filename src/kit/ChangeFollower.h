#pragma once

#include "model/StoreChange.h"

#include <QObject>

#include <functional>

class QWidget;

// Hands a screen the store's changes while it is shown. A hidden screen is told nothing: the follower
// notes that it missed changes and, when the screen is shown again, has it recompute itself once. A
// screen not yet built counts as having missed them.
class ChangeFollower : public QObject {
public:
    using Apply = std::function<void(const StoreChange& change)>;
    using CatchUp = std::function<void()>;

    // Owned by `screen`. `catchUp` recomputes the screen from the store (and calls caughtUp).
    ChangeFollower(QWidget* screen, Apply apply, CatchUp catchUp);

    // Whether changes came while the screen was hidden, since it last caught up.
    bool missedChanges() const { return m_missed; }
    // The screen has recomputed itself from the store.
    void caughtUp() { m_missed = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void received(const StoreChange& change);

    QWidget* m_screen;
    Apply m_apply;
    CatchUp m_catchUp;
    bool m_missed = true;
};
