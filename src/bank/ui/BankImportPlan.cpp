#include "bank/ui/BankImportPlan.h"

#include "bank/StatementImports.h"
#include "bank/StatementDates.h"
#include "bank/StatementReader.h"

#include <QFileInfo>
#include <QSet>

using namespace BankStatementImport;

// The files are read as one statement, planned by the same review as the command line's.
BankImportPlan planStatements(const AppData& data, const QStringList& paths) {
    BankImportPlan plan;
    Statement files;
    QSet<QString> seenDocs;
    QSet<QDate> seenDays;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        plan.fileNames.append(name);
        const Result<Statement, BankError> statement = loadFile(path);
        if (!statement) {
            plan.errors.append(QStringLiteral("Не удалось прочитать файл: ") + name);
            continue;
        }
        files.accounts.unite(statement.value().accounts);
        files.docs += withoutRepeats(statement.value().docs, seenDocs);
        for (const BankDay& day : statement.value().days) {
            if (!seenDays.contains(localDay(day.date))) {
                seenDays.insert(localDay(day.date));
                files.days.append(day);
            }
        }
    }
    const StatementReview planned = review(data, files);
    if (planned.ownAccounts.isEmpty() && plan.errors.isEmpty()) {
        plan.errors.append(QStringLiteral(
            "В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами организаций"));
    }
    plan.payRows = planned.payRows;
    plan.expRows = planned.expenseRows;
    plan.issues = planned.unconfirmed;
    plan.days = files.days;
    return plan;
}
