#include "kit/ScreenFit.h"

#include "kit/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ScreenFit {

namespace {

constexpr char kFittedProperty[] = "zarnikFittedToScreen";

// The window manager's frame: the window's own once known, else that of another shown window, else
// a usual desktop frame (a window manager tells it only once a window is shown).
QMargins frameAllowance(const QWidget& window) {
    QList<const QWidget*> windows{&window};
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && !other->isFullScreen()) {
            windows.append(other);
        }
    }
    for (const QWidget* shown : std::as_const(windows)) {
        if (const QWindow* handle = shown->windowHandle(); handle && !handle->frameMargins().isNull()) {
            return handle->frameMargins();
        }
    }
    return QMargins(6, 32, 6, 6);
}

bool fitsOnShow(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet) &&
           !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (fitsOnShow(*window) && !window->property(kFittedProperty).toBool()) {
                window->setProperty(kFittedProperty, true);
                fit(*window);
            }
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
            // A click lands on what is in view already; scrolling then would move it under the mouse.
            bringIntoView(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

void install() {
    ApplicationFilter::installOnce<Watcher>();
}

QSize room(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) {
        return {};
    }
    const QMargins frame = frameAllowance(window);
    return screen->availableGeometry().size().shrunkBy(frame);
}

void fit(QWidget& window) {
    const QSize space = room(window);
    if (space.isEmpty()) {
        return;
    }
    const QSize size = window.size();
    const QSize fitted(std::max(std::min(size.width(), space.width()), window.minimumWidth()),
                       std::max(std::min(size.height(), space.height()), window.minimumHeight()));
    if (fitted != size) {
        window.resize(fitted);
    }
    // A window placed by the program (not left to the window manager) is kept inside the screen.
    if (window.testAttribute(Qt::WA_Moved)) {
        const QRect available = window.screen()->availableGeometry();
        const QMargins frame = frameAllowance(window);
        QRect placed(window.pos(), fitted.grownBy(frame));
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        placed.moveTop(std::max(placed.top(), available.top()));
        window.move(placed.topLeft());
    }
}

void bringIntoView(QWidget& control) {
    for (QWidget* around = control.parentWidget(); around; around = around->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(around);
        QWidget* document = area ? area->widget() : nullptr;
        if (!document || !document->isAncestorOf(&control)) {
            continue;
        }
        // The whole control, not only its text cursor as QScrollArea::ensureWidgetVisible keeps; of
        // a control larger than the view, as much of its start as the view holds.
        const QPoint start = control.mapTo(document, QPoint(0, 0));
        const QSize shown =
            control.size().boundedTo(area->viewport()->size() - QSize(2, 2)).expandedTo(QSize(0, 0));
        area->ensureVisible(start.x() + shown.width() / 2, start.y() + shown.height() / 2,
                            shown.width() / 2 + 1, shown.height() / 2 + 1);
    }
}

} // namespace ScreenFit
