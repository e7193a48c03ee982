#include "kit/ChordKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ChordKeys {

namespace {

class TextlessChords : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only widgets that take text: a menu's letters with Alt stay its own.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->testAttribute(Qt::WA_InputMethodEnabled)) {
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
