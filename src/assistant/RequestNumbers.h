#pragma once

// The number readers of the request parser.

#include <QString>
#include <QStringList>

#include <optional>

namespace RequestNumbers {

// Whole ASCII decimal digits only: digits of other scripts, signs and overflow do not read.
std::optional<int> asciiInteger(const QString& digits);

// The digits that end the text, as written, when they stand alone ("32 счёт"); none after "-",
// "—", ".", "/" or a letter, and for more than 5 digits.
std::optional<QString> trailingNumber(const QString& t);
// The chain of numbers that starts the text ("5, 6 или 8", "5-7"), with ranges of up to 300
// expanded; decimal text without leading zeros, repeats kept.
QStringList numberChain(const QString& t);
// A count written in digits (the first one to three) or in words.
std::optional<int> numeral(const QString& t);

} // namespace RequestNumbers
