/*
 * Prints Qt strings through overloads GoogleTest finds by argument-dependent lookup, so they sit
 * in QString's global namespace.
 */
#pragma once

// Readable GoogleTest output for Qt texts.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Items are unquoted: "a" and "b" give [a | b], an empty list [].
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
