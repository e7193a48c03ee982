/*
 * Saves and restores window geometry through the user defaults, and places windows that have no
 * saved frame. A caller can try restore first and use centre when it returns false. The placing
 * functions work in screen coordinates and keep to the available area, which leaves out panels and
 * docks.
 */
#include "kit/WindowFrame.h"

#include "model/UserDefaults.h"

#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace WindowFrame {

bool restore(QWidget& window, const QString& key) {
    const QByteArray saved = UserDefaults::open()->value(key).toByteArray();
    return !saved.isEmpty() && window.restoreGeometry(saved);
}

void save(const QWidget& window, const QString& key) {
    const std::unique_ptr<QSettings> settings = UserDefaults::open();
    settings->setValue(key, window.saveGeometry());
    // Written out at once rather than left to a later automatic sync.
    settings->sync();
}

void centre(QWidget& window, QSize size) {
    window.resize(size);
    if (const QScreen* screen = window.screen()) {
        // The size passed in is used rather than the frame, so the title bar and borders do not
        // count in the centring.
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

void centreOver(QWidget& window, const QWidget& anchor) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(anchor.frameGeometry().center());
    if (const QScreen* screen = anchor.screen()) {
        const QRect available = screen->availableGeometry();
        // Left and top are clamped last, so they win when the window is larger than the screen.
        // With 0 to 999 available and a frame from -100 to 1099, the right clamp gives -200 to
        // 999, then the left one 0 to 1199.
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    window.move(frame.topLeft());
}

void bringToFront(QWidget& window) {
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace WindowFrame
