#pragma once

#include <QColor>

// The accent colours of the money screens.
namespace SystemColors {
inline QColor red() {
    return QColor(215, 0, 21);
}
inline QColor orange() {
    return QColor(201, 52, 0);
}
inline QColor green() {
    return QColor(36, 138, 61);
}
inline QColor blue() {
    return QColor(0, 64, 221);
}
} // namespace SystemColors
