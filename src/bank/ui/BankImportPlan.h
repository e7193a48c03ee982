#pragma once

// What the chosen statement files would do to the database, read and planned once when the import
// window opens. Plain values; nothing here touches the store.

#include "bank/BankRecords.h"
#include "model/AppData.h"
#include "model/BankDay.h"

#include <QList>
#include <QStringList>

struct BankImportPlan {
    // The files' names, in the order given (repeats kept).
    QStringList fileNames;
    QList<BankStatementImport::PayRow> payRows;
    QList<BankStatementImport::ExpenseRow> expRows;
    QList<BankStatementImport::ReconIssue> issues;
    // At most one per calendar day: the first file's balance of a day wins; none from a file that shows
    // none of our accounts.
    QList<BankDay> days;
    // With any error line nothing may be written.
    QStringList errors;
};

// Reads the files as one statement (readStatements, as the imports of the command line do), marks
// the incoming documents by our accounts among all the files and plans all three tabs against `data`.
BankImportPlan planStatements(const AppData& data, const QStringList& paths);
