#pragma once

// The dates of the data file: ISO 8601 texts in UTC.

#include <QDateTime>
#include <QString>
#include <QStringView>

// The length of "yyyy-MM-ddTHH:mm:ssZ".
constexpr qsizetype kIsoDateLength = 20;

// "yyyy-MM-ddTHH:mm:ssZ" of the UTC date into `text` (kIsoDateLength bytes, not terminated); false
// when the date is invalid or its year has no four digits.
bool formatIsoDate(const QDateTime& date, char* text);
// The UTC form of the data file: whole seconds and "Z".
QString isoDateText(const QDateTime& date);
// Reads "yyyy-MM-ddTHH:mm:ss" with "Z" or an offset, optionally with a fraction; invalid otherwise.
QDateTime parseIsoDate(QStringView text);
