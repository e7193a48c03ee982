#include "kit/ChordKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace ChordKeys {

namespace {

class TextlessChords : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (!(key->modifiers() & chord) || key->text().isEmpty()) {
            return false;
        }
        QKeyEvent textless(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), QString(), key->isAutoRepeat(),
                           key->count(), key->device());
        QCoreApplication::sendEvent(watched, &textless);
        // The copy went up to the parents already; the original goes no further.
        key->accept();
        return true;
    }
};

} // namespace

QObject* install() {
    auto* filter = new TextlessChords(qApp);
    qApp->installEventFilter(filter);
    return filter;
}

} // namespace ChordKeys
