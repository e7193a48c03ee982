#pragma once

// Whole numbers and money amounts in Russian words.

#include <QString>
#include <QStringList>

#include <array>

namespace NumberWords {

using Forms = std::array<QString, 3>; // one, two to four, many

// "Одна тысяча двести тридцать четыре рубля 50 копеек"; "минус …" in lower case when negative.
// Empty for a non-finite amount, an amount too large to count in kopecks (or the given digits),
// and fracDigits outside 0..18.
QString amount(double value, const Forms& intForms, const Forms& fracForms, int fracDigits = 2);

// Lower-case words with masculine units ("двадцать один"); "ноль" for 0, empty when negative.
// Every class up to the quintillions is spoken, so the whole signed 64-bit range has words.
QString intWords(qint64 number);

// The words of one group of three digits; empty for 0.
QStringList words0to999(int number, bool feminine);

// The form that agrees with the number; a negative number takes the many-form.
QString plural(qint64 number, const Forms& forms);

} // namespace NumberWords
