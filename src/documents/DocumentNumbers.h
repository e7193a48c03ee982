#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace DocumentNumbers {

// Orders document numbers: two whole decimal numbers (an optional sign and ASCII digits, within
// 64 bits) as numbers; otherwise texts of equal length case-insensitively in the Russian locale;
// otherwise the shorter text first.
std::weak_ordering cmpNumbers(const QString& a, const QString& b);
// The number a whole decimal number within 64 bits stands for; absent for any other text.
std::optional<qint64> wholeNumber(const QString& text);

} // namespace DocumentNumbers
