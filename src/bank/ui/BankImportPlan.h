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
    // At most one per calendar day: the first file's balance of a day wins.
    QList<BankDay> days;
    // With any error line nothing may be written.
    QStringList errors;
};

// Reads every file (UTF-8, else Windows-1251), keeps each document once across the files, marks the
// incoming ones by the accounts of our organisations and plans all three tabs against `data`.
BankImportPlan planStatements(const AppData& data, const QStringList& paths);
