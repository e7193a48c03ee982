#pragma once

// Writing statement payments into invoices, storing daily balances, and reconciling recorded payments.

#include "bank/BankRecords.h"
#include "bank/OwnStatement.h"
#include "model/AppData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace BankStatementImport {

// Writes the checked invoice rows, earliest document day first, and creates the counterparties all the
// rows bring. A row whose invoice was removed or renumbered since planning is skipped with an error line.
PaymentOutcome apply(AppData& data, const QList<PayRow>& rows);
// Recorded payments of non-draft invoices that the statement rows do not confirm. Reads only.
QList<ReconIssue> paymentsMissingInBank(const AppData& data, const QList<PayRow>& rows);
// The statement row a recorded payment's order number can be repaired from: the first row of the same
// amount (within half a kopeck) with another number; null when there is none.
const PayRow* repairSource(const ReconIssue& issue, const QList<PayRow>& rows);
// Gives the issue's recorded payment the statement document's order number, dates, purpose and payer
// (its id and amount stay). The invoice changed, or nothing when the invoice or payment is gone.
std::optional<QUuid> repairOrderNumber(AppData& data, const ReconIssue& issue, const BankDoc& doc);
// The incoming import of statement files read as one: every checked invoice row of their plan is
// written (number lists without repeats, in number order). An error line for each file that could not
// be read, and for a statement without any of our accounts, of which nothing is written. Never saves.
PaymentOutcome run(AppData& data, const StatementFiles& files);
// Stores the days, each replacing whatever was stored for its calendar day; sorted by date. False when
// there were no days.
bool mergeBankDays(AppData& data, const QList<BankDay>& days);
// Numeric numbers first by value, then the other texts; equal values by text.
void sortInvoiceNumbers(QStringList& numbers);

} // namespace BankStatementImport
