/*
 * Watches a view's mouse events through an application-wide filter and floats an enlarged picture
 * beside the spot under the pointer. Moves go to pointerAt(), which keeps the panel while the
 * pointer stays in the shown area and otherwise hides it, asks mayShow() and the provider, and
 * calls show(). m_panel and m_shownArea belong together: show() sets both and hide() clears both.
 * Leaving, scrolling or hiding the view, deactivating the application or opening a modal window
 * takes the panel down.
 */
#include "references/ui/PhotoHoverTracker.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLongestSide = 340;
constexpr int kNoSize = 240;
constexpr int kGap = 10;

bool opensASheet(QObject* watched, QEvent* event) {
    // Child widgets get Show events too, hence the window test below; the widget type test makes
    // the cast valid.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<QWidget*>(watched);
    return widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

} // namespace

PhotoHoverTracker::PhotoHoverTracker(QWidget* view, Provider provider)
    : QObject(view)
    , m_view(view)
    , m_provider(std::move(provider)) {
    // Without tracking, moves arrive only while a mouse button is held down.
    view->setMouseTracking(true);
    // Also sees every window that opens, to hide the preview when a sheet begins.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            hide();
        }
    });
}

PhotoHoverTracker::~PhotoHoverTracker() = default;

void PhotoHoverTracker::hide() {
    m_panel.reset();
    m_shownArea = QRect();
}

bool PhotoHoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (opensASheet(watched, event)) {
        hide();
    } else if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Enter:
            pointerAt(static_cast<QEnterEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseMove:
            pointerAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        // Scrolling moves other rows under a resting pointer, so the shown area would no longer
        // match its picture.
        case QEvent::Wheel:
            hide();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

void PhotoHoverTracker::pointerAt(const QPoint& at) {
    // Moves inside the shown area neither ask the provider again nor rebuild the panel.
    if (m_panel && m_shownArea.contains(at)) {
        return;
    }
    hide();
    if (!mayShow(at)) {
        return;
    }
    const std::optional<HoverSpot> spot = m_provider(at);
    if (spot && spot->image) {
        show(*spot->image, spot->area);
    }
}

bool PhotoHoverTracker::mayShow(const QPoint& at) const {
    if (!m_view || QApplication::activeModalWidget()) {
        return false;
    }
    // The view itself, or a cell editor open over it at that point, being edited.
    QWidget* under = m_view->childAt(at);
    // childAt() is null where no child lies, and the view itself is tested then.
    const auto* field = qobject_cast<const QLineEdit*>(under ? under : m_view.data());
    return !(field && field->hasFocus() && !field->isReadOnly());
}

void PhotoHoverTracker::show(const QImage& image, const QRect& area) {
    const QSize size = panelSize(image.size());
    auto panel = std::make_unique<QLabel>();
    // The panel must take neither focus nor mouse input: if it caught the pointer, the view would
    // get a Leave event and hide it again.
    panel->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setObjectName(QStringLiteral("photoPreview"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 8px; }"));
    // Inside the 1-point border.
    panel->setPixmap(
        QPixmap::fromImage(image).scaled(size - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The fixed size includes the border: a 340 × 170 panel holds a picture of at most 338 × 168.
    panel->setFixedSize(size);
    const QRect view(m_view->mapToGlobal(area.topLeft()), area.size());
    const QScreen* screen = m_view->screen();
    const std::optional<QRect> available =
        screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    panel->move(panelPosition(view, m_view->window()->geometry(), size, available));
    panel->show();
    m_panel = std::move(panel);
    m_shownArea = area;
}

QSize PhotoHoverTracker::panelSize(const QSizeF& image) {
    if (image.width() < 1 || image.height() < 1) {
        return {kNoSize, kNoSize};
    }
    // A 1000 × 500 image gets the scale 0.34 and becomes 340 × 170; a 200 × 100 one is held at
    // scale 1.
    const double scale = std::min(1.0, kLongestSide / std::max(image.width(), image.height()));
    return {int(std::round(image.width() * scale)), int(std::round(image.height() * scale))};
}

QPoint PhotoHoverTracker::panelPosition(const QRect& view, const QRect& window, const QSize& panel,
                                        const std::optional<QRect>& screen) {
    int x = view.x() + view.width() + kGap;
    // With a view at x 100, 300 wide, a 340-wide panel starts at 410 and would end at 750. On a
    // screen from 0 to 700 it flips to 100 − 10 − 340 = −250, and the clamp below moves it to 0.
    if (screen && x + panel.width() > screen->x() + screen->width()) {
        x = view.x() - kGap - panel.width();
    }
    int y = int(std::round(window.y() + window.height() / 2.0 - panel.height() / 2.0));
    if (screen) {
        x = std::min(std::max(x, screen->x()), screen->x() + screen->width() - panel.width());
        y = std::max(std::min(y, screen->y() + screen->height() - panel.height()), screen->y());
    }
    return {x, y};
}
