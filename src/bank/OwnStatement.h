#pragma once

// Statement files read as one statement, and the accounts of our own in it: what every import takes.

#include "bank/BankRecords.h"
#include "model/OwnDetails.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace BankStatementImport {

// The statement's accounts that are also accounts of our organisations (exact texts).
QSet<QString> ownAccountsOf(const Statement& statement, const OwnDetails& own);

struct StatementFiles {
    // The accounts of every file read; each document once (the first of its key), in file order; the
    // first balance of each local calendar day. Beside a file that shows one of our accounts, a file
    // that shows none gives only its documents that name one of them (payer's or payee's account),
    // and no balances.
    Statement statement;
    // The statement's accounts that are ours, judged over all files together.
    QSet<QString> ownAccounts;
    // The paths that could be read, and those that could not (unreadable or undecodable), as given.
    QStringList readPaths;
    QStringList unreadablePaths;
};

// Reads the files in the order given; a path given twice is read twice, its documents kept once.
StatementFiles readStatements(const QStringList& paths, const OwnDetails& own);

} // namespace BankStatementImport
