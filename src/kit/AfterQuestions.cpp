/*
 * Watches the events of the whole application and calls a function after a modal window hides.
 */
#include "kit/AfterQuestions.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

AfterQuestions::AfterQuestions(std::function<void()> then, QObject* parent)
    : QObject(parent)
    , m_then(std::move(then)) {
    qApp->installEventFilter(this);
}

AfterQuestions::~AfterQuestions() {
    qApp->removeEventFilter(this);
}

bool AfterQuestions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            // The window is still being hidden here. With this object as context, the call is
            // dropped if it is deleted first.
            QTimer::singleShot(0, this, [this] { m_then(); });
        }
    }
    return false;
}
