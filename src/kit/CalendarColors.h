#pragma once

#include <QColor>
#include <QPalette>

// The label colours of the month calendar, as fades of the palette's text colour, so they follow
// the light and the dark theme.
namespace CalendarColors {

inline QColor faded(const QPalette& palette, qreal alpha) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}
inline QColor label(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}
inline QColor secondary(const QPalette& palette) {
    return faded(palette, 0.5);
}
inline QColor tertiary(const QPalette& palette) {
    return faded(palette, 0.3);
}
inline QColor quaternary(const QPalette& palette) {
    return faded(palette, 0.12);
}

} // namespace CalendarColors
