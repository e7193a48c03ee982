#pragma once

// Numbers as the reference-book forms read what the user typed.

#include <QString>

#include <optional>

namespace TypedNumbers {

// The whole text as a decimal number with "." as the separator ("12.5", "-3", ".5", "1e3");
// none for anything else, including "inf", "nan" and values beyond the range of a double.
std::optional<double> readDecimal(const QString& text);

} // namespace TypedNumbers
