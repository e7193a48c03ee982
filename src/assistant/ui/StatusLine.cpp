/*
 * A label that wraps and paints its text itself instead of leaving that to QLabel. Measuring and
 * painting both go through shownLines with the width inside the margins, so the height asked of
 * the layout matches the lines drawn. Nothing is cached: the lines are worked out again from the
 * current text and font on each call.
 */
#include "assistant/ui/StatusLine.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kMostLines = 3;

} // namespace

StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent) {
    setForegroundRole(QPalette::PlaceholderText);
    setTextFormat(Qt::PlainText);
    // With the width ignored, a long message does not widen the row; the label takes what the
    // layout gives it.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList StatusLine::shownLines(int width) const {
    QStringList lines;
    const QString whole = text();
    // The width can be negative here, since heightForWidth subtracts the margins first.
    if (whole.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textLength() is read, as it decides where the line breaks.
        line.setLineWidth(width);
        // Two lines are stored by now. The third takes all the remaining text, not just what
        // wrapped onto it, and elidedText leaves it unchanged if it fits.
        if (lines.size() == kMostLines - 1) {
            // The last line shown holds the rest, cut at its tail.
            lines.append(fontMetrics().elidedText(whole.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // The blank at a break would otherwise shift centred or right-aligned lines.
        lines.append(whole.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int StatusLine::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // An empty text still counts as one line, so the row keeps its height when a message appears
    // or goes.
    const int lines = std::max<qsizetype>(1, shownLines(width - margins.left() - margins.right()).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize StatusLine::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

QSize StatusLine::sizeHint() const {
    // The height follows the current width, so the hint changes as the label is resized.
    return {QLabel::sizeHint().width(), heightForWidth(width())};
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QStringList lines = shownLines(area.width());
    const int spacing = fontMetrics().lineSpacing();
    // The lines stand together, placed in the area as the alignment says.
    QRect block(area.left(), area.top(), area.width(), spacing * int(lines.size()));
    // QRect::bottom() is top + height - 1, hence the + 1: in an area from 0 to 39, a block 32 high
    // starts at 8 at the bottom, or at 4 when centred.
    block.moveTop(alignment() & Qt::AlignTop      ? area.top()
                  : alignment() & Qt::AlignBottom ? area.bottom() - block.height() + 1
                                                  : area.top() + (area.height() - block.height()) / 2);
    // The vertical part is dropped because the block already stands in its place.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect row(block.left(), block.top() + int(i) * spacing, block.width(), spacing);
        style()->drawItemText(&painter, row, horizontal | Qt::AlignVCenter, palette(), isEnabled(),
                              lines.at(i), foregroundRole());
    }
}
