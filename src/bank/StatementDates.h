#pragma once

// Dates of bank statements: read at local midnight, compared by local calendar day.

#include "bank/BankRecords.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace BankStatementImport {

// "dd.MM.yyyy", else "yyyy-MM-dd"; a one-digit day or month is accepted ("5.3.2024" is 5 March 2024).
// The result is 00:00 local time of that day.
std::optional<QDateTime> parseDate(const QString& text);
// The day the money counts from: the received date, else the document date, else now.
QDateTime paymentDate(const BankDoc& doc);
// The local calendar day of a moment; every day comparison of the import goes through it.
QDate localDay(const QDateTime& moment);
// Local time of the given day at the given hour.
QDateTime localDateTime(const QDate& day, int hour = 0);
QString dateDDMMYYYY(const QDateTime& moment);

} // namespace BankStatementImport
