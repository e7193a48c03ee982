#pragma once

#include <QString>

#include <compare>

namespace DocumentNumbers {

// Orders document numbers: two whole decimal numbers (an optional sign and ASCII digits, within
// 64 bits) as numbers; otherwise texts of equal length case-insensitively in the Russian locale;
// otherwise the shorter text first.
std::weak_ordering cmpNumbers(const QString& a, const QString& b);

} // namespace DocumentNumbers
