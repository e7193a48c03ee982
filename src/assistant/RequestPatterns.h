#pragma once

// Regular expressions of the request parser: Unicode \w, \d, \s and \b, no other options.

#include <QRegularExpression>
#include <QString>

namespace RequestPatterns {

QRegularExpression compile(const QString& pattern);
bool found(const QRegularExpression& pattern, const QString& text);

} // namespace RequestPatterns
