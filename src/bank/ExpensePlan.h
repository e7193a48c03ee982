#pragma once

// Outgoing statement payments as expenses, and the one list of expense categories.

#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace BankStatementImport {

// The eight categories in menu order.
const QStringList& expenseCategories();
// The two categories that are recorded but are not expenses.
const QSet<QString>& notExpenses();

// The proposed category of one outgoing document; always one of expenseCategories().
QString expenseCategory(const BankDoc& doc);
// One row per document not marked incoming with an amount above 0; repeats of recorded expenses and
// non-expense categories start unchecked. Reads only.
QList<ExpenseRow> expensePlan(const AppData& data, const QList<BankDoc>& docs);
// Count and sum of the rows per category, largest sum first (equal sums in menu order); categories
// without rows left out; only the checked rows when asked.
QList<CategoryTotal> categoryTotals(const QList<ExpenseRow>& rows, bool checkedOnly);
// Creates the suppliers the rows bring, then appends one expense per checked row.
ExpenseApply applyExpenses(AppData& data, const QList<ExpenseRow>& rows);

} // namespace BankStatementImport
