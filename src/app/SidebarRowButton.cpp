/*
 * Draws a flat icon-and-title row by hand and runs a stored action as soon as the button goes
 * down. A press goes from Qt's pressed signal to fire(), which paints the highlight, runs the
 * action and lifts the button again. sizeHint() and paintEvent() share contentWidth(), so the
 * width asked for and the centring follow the same measure.
 */
#include "app/SidebarRowButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

constexpr int kHeight = 26;
constexpr int kLeadingIndent = 18;
constexpr QSize kIconSize(20, 18);
constexpr int kIconGap = 8;

} // namespace

SidebarRowButton::SidebarRowButton(const QString& iconName, const QString& title,
                                   std::function<void()> action, Style style, Placement placement,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_style(style)
    , m_placement(placement) {
    setText(title);
    setIcon(QIcon::fromTheme(iconName));
    setIconSize(kIconSize);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_style == Style::Link) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
    // The press itself is the click; a modal panel opened by the action keeps the row highlighted.
    connect(this, &QAbstractButton::pressed, this, [this] { fire(); });
}

void SidebarRowButton::fire() {
    // Painted at once rather than queued: the action may hold the event loop, and the highlight
    // has to be on screen before it starts.
    repaint();
    if (m_action) {
        m_action();
    }
    // With the button already up, the release of the mouse that follows emits no click.
    setDown(false);
}

int SidebarRowButton::contentWidth() const {
    return kIconSize.width() + kIconGap + fontMetrics().horizontalAdvance(text());
}

QSize SidebarRowButton::sizeHint() const {
    return {kLeadingIndent + contentWidth() + kLeadingIndent, kHeight};
}

void SidebarRowButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    if (isDown()) {
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(60);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 5, 5);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    // Centring 48 pixels of content in a row 200 wide starts at (200 - 48) / 2 = 76. Content wider
    // than the row starts at 0, so that the icon stays visible and the title is what gets cut.
    const int left =
        m_placement == Placement::Centred ? std::max(0, (width() - contentWidth()) / 2) : kLeadingIndent;
    const QRect iconRect(QPoint(left, (height() - kIconSize.height()) / 2), kIconSize);
    icon().paint(&painter, iconRect);
    // QRect::right() is the last pixel inside the icon, hence the 1: with the icon at 18 it is 37,
    // and the text starts at 46, which is 18 + 20 + 8.
    const QRect textRect(iconRect.right() + 1 + kIconGap, 0, width() - iconRect.right() - kIconGap, height());
    painter.setPen(palette().color(m_style == Style::Link ? QPalette::Link : QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}
