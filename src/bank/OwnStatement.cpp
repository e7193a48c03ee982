#include "bank/OwnStatement.h"

#include "bank/StatementReader.h"

namespace BankStatementImport {

QSet<QString> ownAccountsOf(const Statement& statement, const OwnDetails& own) {
    return QSet<QString>(statement.accounts).intersect(own.bankAccounts);
}

Result<OwnStatement, BankError> loadOwnStatement(const QString& path, const OwnDetails& own) {
    Result<Statement, BankError> loaded = loadFile(path);
    if (!loaded) {
        return loaded.error();
    }
    OwnStatement read{std::move(loaded).value(), {}};
    read.ownAccounts = ownAccountsOf(read.statement, own);
    if (read.ownAccounts.isEmpty()) {
        return BankError::foreignStatement();
    }
    return read;
}

} // namespace BankStatementImport
