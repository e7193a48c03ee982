#pragma once

// The statement imports over whole files, as the command line and the import window run them: plain
// values in, plain values out; the caller changes the store around them and saves.

#include "bank/BankError.h"
#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace BankStatementImport {

struct PaymentsImport {
    PaymentOutcome outcome;
    bool daysChanged = false;
};
// Imports the incoming payments of the files read as one statement (readStatements), then stores its
// daily balances; nothing of a statement without any of our accounts.
PaymentsImport importPayments(AppData& data, const QStringList& paths);

// A statement file an import passed over, and why.
struct RefusedStatement {
    QString path;
    BankError error;

    bool operator==(const RefusedStatement&) const = default;
};

struct ExpensesImport {
    ExpenseApply applied;
    QList<ExpenseRow> rows;
    QList<RefusedStatement> refused;
};
// Records the outgoing payments of the files read as one statement (readStatements), each document
// once per run; `all` checks every row. Refuses every file when none shows one of our accounts.
ExpensesImport importExpenses(AppData& data, const QStringList& paths, bool all);

// What one statement would bring, planned against the data without changing it.
struct StatementReview {
    QSet<QString> ownAccounts;
    // Marked incoming or not.
    QList<BankDoc> docs;
    QList<PayRow> payRows;
    QList<ExpenseRow> expenseRows;
    QList<ReconIssue> unconfirmed;
    QList<NewCounterparty> proposals;
    qsizetype dayCount = 0;

    qsizetype incomingCount() const;
};
// A statement of other accounts is not refused: nothing in it is incoming.
StatementReview review(const AppData& data, const Statement& statement);

} // namespace BankStatementImport
