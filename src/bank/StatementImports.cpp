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
    PaymentsImport outcome;
    outcome.outcome = run(data, paths);
    outcome.daysChanged = mergeBankDays(data, ownStatementDays(data, paths));
    return outcome;
}

ExpensesImport importExpenses(AppData& data, const QStringList& paths, bool all) {
    ExpensesImport outcome;
    const OwnDetails own = OwnDetails::of(data);
    QSet<QString> ours;
    QSet<QString> seen;
    QList<BankDoc> docs;
    for (const QString& path : paths) {
        const Result<OwnStatement, BankError> read = loadOwnStatement(path, own);
        if (!read) {
            outcome.refused.append({path, read.error()});
            continue;
        }
        ours.unite(read.value().ownAccounts);
        docs += withoutRepeats(read.value().statement.docs, seen);
    }
    outcome.rows = expensePlan(data, markIncoming(docs, ours));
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
