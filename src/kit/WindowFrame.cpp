#include "kit/WindowFrame.h"

#include "model/UserDefaults.h"

#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace WindowFrame {

bool restore(QWidget& window, const QString& key) {
    const QByteArray saved = UserDefaults::open()->value(key).toByteArray();
    return !saved.isEmpty() && window.restoreGeometry(saved);
}

void save(const QWidget& window, const QString& key) {
    const std::unique_ptr<QSettings> settings = UserDefaults::open();
    settings->setValue(key, window.saveGeometry());
    settings->sync();
}

void centre(QWidget& window, QSize size) {
    window.resize(size);
    if (const QScreen* screen = window.screen()) {
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace WindowFrame
