#pragma once

// Reader of the 1C client-bank exchange text format.

#include "bank/BankError.h"
#include "bank/BankRecords.h"
#include "model/Result.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace BankStatementImport {

// The whole file, decoded as UTF-8, else as Windows-1251; fails when unreadable or undecodable.
Result<Statement, BankError> loadFile(const QString& path);
// UTF-8 when the bytes are valid UTF-8, else Windows-1251; nothing when neither fits.
std::optional<QString> decodeStatement(const QByteArray& bytes);
// Never fails: what does not fit is skipped.
Statement parse(const QString& text);
// Commas read as points; anything that is not one whole finite number gives 0.
double parseAmount(const QString& text);
// Each document with `incoming` = its payee account is one of ours (exact text).
QList<BankDoc> markIncoming(const QList<BankDoc>& docs, const QSet<QString>& ourAccounts);

// The identity of a document across statement files: kind, number, date text, amount, and the payer
// and payee (INN and account), so two payers' orders with the same number, date and amount differ.
QString documentKey(const BankDoc& doc);
// The documents whose key is not in `seen` yet, first of each key kept; their keys join `seen`.
QList<BankDoc> withoutRepeats(const QList<BankDoc>& docs, QSet<QString>& seen);

} // namespace BankStatementImport
