/*
 * Turns the chosen statement files into one BankImportPlan: reads them together, reviews the
 * result against the data and copies the outcome, gathering failures as error lines.
 */
#include "bank/ui/BankImportPlan.h"

#include "bank/OwnStatement.h"
#include "bank/StatementImports.h"
#include "model/OwnDetails.h"

#include <QFileInfo>

using namespace BankStatementImport;

// The files are read as one statement, planned by the same review as the command line's.
BankImportPlan planStatements(const AppData& data, const QStringList& paths) {
    BankImportPlan plan;
    for (const QString& path : paths) {
        plan.fileNames.append(QFileInfo(path).fileName());
    }
    const StatementFiles files = readStatements(paths, OwnDetails::of(data));
    // An unreadable file does not stop the planning, so a plan can hold rows and errors together.
    for (const QString& path : files.unreadablePaths) {
        plan.errors.append(QStringLiteral("Не удалось прочитать файл: ") + QFileInfo(path).fileName());
    }
    const StatementReview planned = review(data, files.statement);
    // After a read failure this line is left out, since the unread file may be the one showing our
    // accounts.
    if (planned.ownAccounts.isEmpty() && plan.errors.isEmpty()) {
        plan.errors.append(BankError::foreignStatement().message);
    }
    plan.payRows = planned.payRows;
    plan.expRows = planned.expenseRows;
    plan.issues = planned.unconfirmed;
    plan.days = files.statement.days;
    return plan;
}
