#pragma once

// The bank-statement commands' work over the data, apart from loading, printing and saving.

#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QString>
#include <QStringList>

namespace BankImportSteps {

// The dry run's lines (without line ends) for one statement; reads only.
QStringList bankPlanReport(const AppData& data, const BankStatementImport::Statement& statement);
// How a plan row's decision reads in the dry run.
QString why(const BankStatementImport::PayRow& row);
// "   category count шт sum" lines, largest sum first; only checked rows when asked.
QStringList categoryTotals(const QList<BankStatementImport::ExpenseRow>& rows, bool checkedOnly);

struct PaymentsImport {
    BankStatementImport::Result result;
    bool daysChanged = false;
};
// Imports the incoming payments of the files, then stores the daily balances of those files that are
// statements of our own accounts (the first balance seen for a day wins).
PaymentsImport importPayments(AppData& data, const QStringList& paths);
// The summary lines of a payments import.
QStringList paymentsSummary(const BankStatementImport::Result& result);

struct ExpensesImport {
    BankStatementImport::ExpenseApply applied;
    QList<BankStatementImport::ExpenseRow> rows;
    // One line per file that could not be read or is no statement of our accounts.
    QStringList errors;
};
// Records the outgoing payments of the files, each document once per run; `all` checks every row.
ExpensesImport importExpenses(AppData& data, const QStringList& paths, bool all);
// The result lines of an expenses import: the count, the counterparties created, the category totals
// of the checked rows.
QStringList expensesSummary(const ExpensesImport& outcome);

} // namespace BankImportSteps
