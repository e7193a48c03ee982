/*
 * Draws one day of a month calendar as a button. setState() stores what the day is and sets its
 * text and weight, and painting reads that state together with the palette and the focus. Arrow
 * and Enter keys are left to the parent.
 */
#include "kit/CalendarDayButton.h"

#include "kit/CalendarColors.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr qreal kCornerRadius = 7;

} // namespace

CalendarDayButton::CalendarDayButton(QWidget* parent)
    : QAbstractButton(parent) {
    // Reached by Tab but not by a click, so clicking a day leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void CalendarDayButton::setState(const State& state) {
    m_state = state;
    setText(QString::number(state.date.day()));
    QFont dayFont = font();
    dayFont.setWeight(state.selected ? QFont::DemiBold : QFont::Normal);
    setFont(dayFont);
    update();
}

QSize CalendarDayButton::sizeHint() const {
    return {40, 26};
}

void CalendarDayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side: a 40 by 26 button gives a cell of 39 by 25.
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor textColor =
        m_state.inMonth ? CalendarColors::label(palette()) : CalendarColors::tertiary(palette());
    // Selection wins over today, so a selected today gets the highlight fill only.
    if (m_state.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(cell, kCornerRadius, kCornerRadius);
        textColor = Qt::white;
    } else if (m_state.today) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CalendarColors::quaternary(palette()));
        painter.drawRoundedRect(cell, kCornerRadius, kCornerRadius);
    }
    // The focus ring only for keyboard users, as the standard styles do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(
            QPen(m_state.selected ? QColor(Qt::white) : palette().color(QPalette::Highlight), 1.5));
        // The radius shrinks by the same 1.5 as the rectangle, from 7 to 5.5, which keeps the ring
        // parallel to the cell's corners.
        painter.drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius - 1.5,
                                kCornerRadius - 1.5);
    }
    painter.setPen(textColor);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// The calendar moves between the days itself, by weeks and days, not along the focus chain.
void CalendarDayButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An ignored key event goes on to the parent widget; QAbstractButton would use the arrows
        // to move the focus itself.
        event->ignore();
        break;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}
