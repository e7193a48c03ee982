#pragma once

// How long a text an import may bring in: a file can hold a name of any size, the screens and
// documents expect a line's worth.

#include <QString>

#include <optional>

namespace ImportTexts {

// The longest name (of a counterparty or an invoice line), and the longest other text.
constexpr qsizetype kMaxNameLength = 500;
constexpr qsizetype kMaxTextLength = 2000;

// Cuts the text to `limit` characters, never inside a surrogate pair; true when it was cut.
bool cut(QString& text, qsizetype limit);
bool cut(std::optional<QString>& text, qsizetype limit);

} // namespace ImportTexts
