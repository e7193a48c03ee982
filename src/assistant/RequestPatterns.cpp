/*
 * Compiles the request parser's expressions with Unicode character classes and tests whether one
 * occurs anywhere in a text.
 */
#include "assistant/RequestPatterns.h"

namespace RequestPatterns {

QRegularExpression compile(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

bool found(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

} // namespace RequestPatterns
