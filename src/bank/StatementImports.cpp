/*
 * Ties statement reading to the plans and to the changes in the stored data. importPayments and
 * importExpenses read the files and apply the result at once, while review takes a statement
 * already read and only collects what an import would involve. Which accounts are ours is settled
 * first, because marking documents as incoming depends on it.
 */
#include "bank/StatementImports.h"

#include "bank/CounterpartyProposals.h"
#include "bank/ExpensePlan.h"
#include "bank/OwnStatement.h"
#include "bank/PaymentApply.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementReader.h"
#include "model/OwnDetails.h"

#include <algorithm>

namespace BankStatementImport {

PaymentsImport importPayments(AppData& data, const QStringList& paths) {
    const StatementFiles files = readStatements(paths, OwnDetails::of(data));
    PaymentsImport outcome;
    outcome.outcome = run(data, files);
    // The short circuit matters: without one of our accounts in the files, mergeBankDays isn't
    // called and no bank days are merged.
    outcome.daysChanged = !files.ownAccounts.isEmpty() && mergeBankDays(data, files.statement.days);
    return outcome;
}

ExpensesImport importExpenses(AppData& data, const QStringList& paths, bool all) {
    const StatementFiles files = readStatements(paths, OwnDetails::of(data));
    ExpensesImport outcome;
    // Refusals in the order of the paths: a file not read, or, when no file shows one of our
    // accounts, every file.
    for (const QString& path : paths) {
        // Tested first, so an unreadable file is refused once and with its own reason, even when
        // no account of ours was found.
        if (files.unreadablePaths.contains(path)) {
            outcome.refused.append({path, BankError::unreadable(path)});
        } else if (files.ownAccounts.isEmpty()) {
            outcome.refused.append({path, BankError::foreignStatement()});
        }
    }
    if (files.ownAccounts.isEmpty()) {
        // Every path has been refused by now; rows and applied keep their defaults.
        return outcome;
    }
    outcome.rows = expensePlan(data, markIncoming(files.statement.docs, files.ownAccounts));
    // Checks even the rows the plan left unchecked, and must come before applyExpenses, which
    // receives these rows.
    if (all) {
        for (ExpenseRow& row : outcome.rows) {
            row.checked = true;
        }
    }
    outcome.applied = applyExpenses(data, outcome.rows);
    return outcome;
}

qsizetype StatementReview::incomingCount() const {
    return std::count_if(docs.begin(), docs.end(), [](const BankDoc& doc) { return doc.incoming; });
}

// The order follows the dependencies: own accounts mark the documents, the documents give both
// plans, and the plans feed the unconfirmed payments and the proposals. The data is const here.
StatementReview review(const AppData& data, const Statement& statement) {
    StatementReview review;
    review.ownAccounts = ownAccountsOf(statement, OwnDetails::of(data));
    review.docs = markIncoming(statement.docs, review.ownAccounts);
    review.payRows = plan(data, review.docs);
    review.expenseRows = expensePlan(data, review.docs);
    review.unconfirmed = paymentsMissingInBank(data, review.payRows);
    review.proposals = counterpartiesToCreate(data, review.payRows, review.expenseRows);
    review.dayCount = statement.days.size();
    return review;
}

} // namespace BankStatementImport
