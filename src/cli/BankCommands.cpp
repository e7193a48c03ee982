#include "cli/BankCommands.h"

#include "bank/StatementReader.h"
#include "cli/BankImportSteps.h"
#include "cli/CommandLine.h"
#include "model/Store.h"

namespace BankCommands {

namespace {

void printLines(const QStringList& lines) {
    for (const QString& line : lines) {
        CommandLine::printOut(line + u'\n');
    }
}

} // namespace

int bankPlan(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (!store) {
        return 1;
    }
    const std::optional<BankStatementImport::Statement> statement =
        BankStatementImport::loadFile(args[index + 1]);
    if (!statement) {
        CommandLine::printError(QStringLiteral("Не удалось прочитать файл\n"));
        return 2;
    }
    printLines(BankImportSteps::bankPlanReport(store->data(), *statement));
    return 0;
}

int importPayments(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (!store) {
        return 1;
    }
    const QStringList paths = CommandLine::pathArguments(args, index);
    if (paths.isEmpty()) {
        CommandLine::printError(QStringLiteral("Укажите путь к файлу выписки\n"));
        return 2;
    }
    BankImportSteps::PaymentsImport outcome;
    store->change([&](AppData& data) { outcome = BankImportSteps::importPayments(data, paths); });
    const bool saved = store->writeNow();
    printLines(BankImportSteps::paymentsSummary(outcome.result));
    for (const QString& error : outcome.result.errors) {
        CommandLine::printError(QStringLiteral("Ошибка: ") + error + u'\n');
    }
    return outcome.result.errors.isEmpty() && saved ? 0 : 1;
}

int importExpenses(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (!store) {
        return 1;
    }
    const QStringList paths = CommandLine::pathArguments(args, index);
    const bool all = CommandLine::hasOption(args, QStringLiteral("--all"));
    BankImportSteps::ExpensesImport outcome;
    store->change([&](AppData& data) { outcome = BankImportSteps::importExpenses(data, paths, all); });
    for (const QString& error : outcome.errors) {
        CommandLine::printError(error + u'\n');
    }
    const bool saved = store->writeNow();
    printLines(BankImportSteps::expensesSummary(outcome));
    return outcome.errors.isEmpty() && saved ? 0 : 1;
}

} // namespace BankCommands
