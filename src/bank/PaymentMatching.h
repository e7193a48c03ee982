#pragma once

// Deciding, for each incoming statement payment, which invoice it pays or why it pays none.

#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace BankStatementImport {

// One row per document marked incoming with an amount above 0, in document order; reads only.
QList<PayRow> plan(const AppData& data, const QList<BankDoc>& docs);
// Why the document is no customer payment (own transfer, bank operation, refund…); nothing for a real one.
std::optional<QString> noiseReason(const BankDoc& doc, const QSet<QString>& ourInns);
// The invoice number a payment purpose names.
std::optional<QString> extractInvoiceNumber(const QString& purpose);
// The invoice date a payment purpose names, at noon local time.
std::optional<QDateTime> extractInvoiceDate(const QString& purpose);

} // namespace BankStatementImport
