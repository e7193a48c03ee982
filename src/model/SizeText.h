#pragma once

// Sizes as messages say them; a megabyte is 1024 × 1024 bytes, a kilobyte 1024.

#include <QString>
#include <QtGlobal>

namespace SizeText {

inline constexpr quint64 kMegabyte = 1024 * 1024;

// Whole megabytes as a number, rounded down ("32" for 32.5 MB): what a cap or the free room is.
QString megabytes(quint64 bytes);
// Whole megabytes as a number, rounded up: what something needs.
QString megabytesRoundedUp(quint64 bytes);
// With its unit: "8 МБ" for whole megabytes, else "100 КБ" from a kilobyte on (rounded down), else
// "512 байт".
QString size(quint64 bytes);

} // namespace SizeText
