#pragma once

// Statement files of our own accounts: those the imports take.

#include "bank/BankError.h"
#include "bank/BankRecords.h"
#include "model/OwnDetails.h"
#include "model/Result.h"

#include <QSet>
#include <QString>

namespace BankStatementImport {

struct OwnStatement {
    Statement statement;
    // The statement's accounts that are also accounts of our organisations; never empty.
    QSet<QString> ownAccounts;
};

// The statement's accounts that are also accounts of our organisations (exact texts).
QSet<QString> ownAccountsOf(const Statement& statement, const OwnDetails& own);
// Reads the file; fails when it cannot be read or decoded, or when none of its accounts is ours.
Result<OwnStatement, BankError> loadOwnStatement(const QString& path, const OwnDetails& own);

} // namespace BankStatementImport
