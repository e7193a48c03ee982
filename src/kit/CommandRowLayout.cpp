/*
 * Lays out two groups of items, leading from the left and trailing against the right edge, on one
 * line or two. The size queries and the placement share the same width and height helpers, and
 * arrange() serves both heightForWidth() and setGeometry(), so the height promised is the height
 * used. Hidden items take neither width nor a gap. Indexes run through the leading items first and
 * then the trailing ones.
 */
#include "kit/CommandRowLayout.h"

#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

CommandRowLayout::CommandRowLayout(QWidget* parent)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items; the widgets belong to their parent widget.
CommandRowLayout::~CommandRowLayout() {
    qDeleteAll(m_leading);
    qDeleteAll(m_trailing);
}

void CommandRowLayout::addLeading(QWidget* widget) {
    // Gives the widget the layout's parent widget as its parent; the item alone would not.
    addChildWidget(widget);
    m_leading.append(new QWidgetItem(widget));
    invalidate();
}

void CommandRowLayout::addTrailing(QWidget* widget) {
    addChildWidget(widget);
    m_trailing.append(new QWidgetItem(widget));
    invalidate();
}

// Items that come through the general QLayout interface join the trailing group. The layout owns
// them from here on.
void CommandRowLayout::addItem(QLayoutItem* item) {
    m_trailing.append(item);
}

int CommandRowLayout::count() const {
    return static_cast<int>(m_leading.size() + m_trailing.size());
}

QLayoutItem* CommandRowLayout::itemAt(int index) const {
    if (index < 0) {
        return nullptr;
    }
    if (index < m_leading.size()) {
        return m_leading.at(index);
    }
    // Past the end, value() yields null, which is how Qt's walk over a layout finds its end.
    return m_trailing.value(index - m_leading.size());
}

// The caller becomes the owner of the item taken out.
QLayoutItem* CommandRowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    if (index < m_leading.size()) {
        return m_leading.takeAt(index);
    }
    return m_trailing.takeAt(index - m_leading.size());
}

int CommandRowLayout::gap() const {
    // A style may leave the spacing to each pair of widgets (-1): then its push buttons' spacing.
    if (spacing() >= 0) {
        return spacing();
    }
    const QWidget* host = parentWidget();
    return host ? std::max(0, host->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                           Qt::Horizontal))
                : 0;
}

int CommandRowLayout::lineWidth(const QList<QLayoutItem*>& items) const {
    int width = 0;
    int shown = 0;
    for (const QLayoutItem* item : items) {
        if (!item->isEmpty()) {
            width += item->sizeHint().width();
            ++shown;
        }
    }
    // Gaps stand only between shown items: three items of 80 with a gap of 6 take 240 + 12 = 252,
    // and none take 0.
    return width + std::max(0, shown - 1) * gap();
}

// The tallest shown item of both groups sets the height for all, so the buttons match across the
// two lines.
int CommandRowLayout::lineHeight() const {
    int height = 0;
    for (int i = 0; i < count(); ++i) {
        if (!itemAt(i)->isEmpty()) {
            height = std::max(height, itemAt(i)->sizeHint().height());
        }
    }
    return height;
}

int CommandRowLayout::oneLineWidth() const {
    const int leading = lineWidth(m_leading);
    const int trailing = lineWidth(m_trailing);
    // The groups are kept two gaps apart, which sets them off from each other when the line is
    // just full.
    return leading + trailing + (leading > 0 && trailing > 0 ? 2 * gap() : 0);
}

QSize CommandRowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return {oneLineWidth() + m.left() + m.right(), lineHeight() + m.top() + m.bottom()};
}

// As narrow as the wider group, since the groups can stack. The height is that of one line; the
// second line is accounted for by heightForWidth().
QSize CommandRowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return {std::max(lineWidth(m_leading), lineWidth(m_trailing)) + m.left() + m.right(),
            lineHeight() + m.top() + m.bottom()};
}

bool CommandRowLayout::hasHeightForWidth() const {
    return true;
}

int CommandRowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void CommandRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CommandRowLayout::arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int height = lineHeight();
    // With a gap of 6, groups of 100 and 166 need 100 + 12 + 166 = 278: at 250 they break into two
    // lines. A single group has nothing to move down and stays on one line at any width.
    const bool oneLine = oneLineWidth() <= area.width() || m_leading.isEmpty() || m_trailing.isEmpty();
    if (place) {
        int x = area.left();
        for (QLayoutItem* item : m_leading) {
            if (!item->isEmpty()) {
                item->setGeometry(QRect(x, area.top(), item->sizeHint().width(), height));
                x += item->sizeHint().width() + gap();
            }
        }
        const int trailingTop = oneLine ? area.top() : area.top() + height + gap();
        // QRect::right() is the last pixel inside, hence the + 1. The start is computed back from
        // the right edge so that the group ends exactly there.
        x = area.right() + 1 - lineWidth(m_trailing);
        for (QLayoutItem* item : m_trailing) {
            if (!item->isEmpty()) {
                item->setGeometry(QRect(x, trailingTop, item->sizeHint().width(), height));
                x += item->sizeHint().width() + gap();
            }
        }
    }
    return m.top() + m.bottom() + (oneLine ? height : 2 * height + gap());
}
