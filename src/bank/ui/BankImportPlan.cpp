#include "bank/ui/BankImportPlan.h"

#include "bank/ExpensePlan.h"
#include "bank/OwnStatement.h"
#include "bank/PaymentApply.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementDates.h"
#include "bank/StatementReader.h"
#include "model/OwnDetails.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

using namespace BankStatementImport;

namespace {

std::optional<Statement> readStatement(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const std::optional<QString> text = decodeStatement(file.readAll());
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

} // namespace

BankImportPlan planStatements(const AppData& data, const QStringList& paths) {
    BankImportPlan plan;
    const OwnDetails own = OwnDetails::of(data);
    QSet<QString> ours;
    QSet<QString> seenDocs;
    QSet<QDate> seenDays;
    QList<BankDoc> docs;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        plan.fileNames.append(name);
        const std::optional<Statement> statement = readStatement(path);
        if (!statement) {
            plan.errors.append(QStringLiteral("Не удалось прочитать файл: ") + name);
            continue;
        }
        ours.unite(ownAccountsOf(*statement, own));
        docs += withoutRepeats(statement->docs, seenDocs);
        for (const BankDay& day : statement->days) {
            if (!seenDays.contains(localDay(day.date))) {
                seenDays.insert(localDay(day.date));
                plan.days.append(day);
            }
        }
    }
    if (ours.isEmpty() && plan.errors.isEmpty()) {
        plan.errors.append(QStringLiteral(
            "В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами организаций"));
    }
    const QList<BankDoc> marked = markIncoming(docs, ours);
    plan.payRows = BankStatementImport::plan(data, marked);
    plan.expRows = expensePlan(data, marked);
    plan.issues = paymentsMissingInBank(data, plan.payRows);
    return plan;
}
