/*
 * Reads several statement files and folds them into one statement in two passes. The first pass
 * loads the files and unites their accounts, because whether a file belongs to somebody else can
 * be judged only when our accounts over all files are known. The second pass collects documents
 * and daily balances; the sets of documents and days already seen are shared by all files, so the
 * earlier file wins.
 */
#include "bank/OwnStatement.h"

#include "bank/StatementDates.h"
#include "bank/StatementReader.h"

namespace BankStatementImport {
namespace {

bool namesOneOf(const BankDoc& doc, const QSet<QString>& accounts) {
    return accounts.contains(doc.payerAccount) || accounts.contains(doc.payeeAccount);
}

} // namespace

QSet<QString> ownAccountsOf(const Statement& statement, const OwnDetails& own) {
    return QSet<QString>(statement.accounts).intersect(own.bankAccounts);
}

StatementFiles readStatements(const QStringList& paths, const OwnDetails& own) {
    StatementFiles files;
    QList<Statement> read;
    for (const QString& path : paths) {
        Result<Statement, BankError> one = loadFile(path);
        if (!one) {
            files.unreadablePaths.append(path);
            continue;
        }
        files.readPaths.append(path);
        files.statement.accounts.unite(one.value().accounts);
        read.append(std::move(one).value());
    }
    files.ownAccounts = ownAccountsOf(files.statement, own);

    QSet<QString> seenDocs;
    QSet<QDate> seenDays;
    for (const Statement& one : read) {
        // When no file shows an account of ours, ownAccounts is empty and no file counts as
        // another's, so all documents and balances are taken.
        const bool anotherAccounts = !files.ownAccounts.isEmpty() && ownAccountsOf(one, own).isEmpty();
        QList<BankDoc> docs = one.docs;
        if (anotherAccounts) {
            // Beside statements of ours, another account's statement gives only its documents that
            // name one of our accounts, and none of its balances.
            docs.removeIf([&](const BankDoc& doc) { return !namesOneOf(doc, files.ownAccounts); });
        }
        // The filter above runs first, so documents it drops never reach seenDocs and cannot
        // displace a copy in a later file.
        files.statement.docs += withoutRepeats(docs, seenDocs);
        if (anotherAccounts)
            continue;
        for (const BankDay& day : one.days) {
            if (!seenDays.contains(localDay(day.date))) {
                seenDays.insert(localDay(day.date));
                files.statement.days.append(day);
            }
        }
    }
    return files;
}

} // namespace BankStatementImport
