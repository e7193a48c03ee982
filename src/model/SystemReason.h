#pragma once

// The system's reasons for a failed file operation, in Russian: the C library's own texts follow the
// locale, and a desktop in another language would show them in English.

#include <QString>

namespace SystemReason {

// The text of an errno value; an unknown one gives the C library's text with its number.
QString text(int code);
// Why a write or flush fell short: with no errno of its own (0) a short count is what a full disk or a
// file size limit gives.
QString ofShortWrite(int code);

} // namespace SystemReason
