#pragma once

// The bank-statement commands: "--bank-plan", "--import-payments", "--import-expenses", and the lines
// they print.

#include "bank/BankRecords.h"
#include "bank/StatementImports.h"

#include <QString>
#include <QStringList>

namespace BankCommands {

// Each takes the arguments and the index of its option; returns the exit status.
int bankPlan(const QStringList& args, qsizetype index);
int importPayments(const QStringList& args, qsizetype index);
int importExpenses(const QStringList& args, qsizetype index);

// The dry run's lines (without line ends).
QStringList planReport(const BankStatementImport::StatementReview& review);
// How a plan row's decision reads in the dry run.
QString why(const BankStatementImport::PayRow& row);
// "   category count шт sum" lines.
QStringList categoryLines(const QList<BankStatementImport::CategoryTotal>& totals);
// The summary lines of a payments import.
QStringList paymentsSummary(const BankStatementImport::PaymentOutcome& outcome);
// The result lines of an expenses import: the count, the counterparties created, the category totals
// of the checked rows.
QStringList expensesSummary(const BankStatementImport::ExpensesImport& outcome);
// The standard-error line of a statement file the expenses import passed over.
QString refusedLine(const BankStatementImport::RefusedStatement& refused);

} // namespace BankCommands
