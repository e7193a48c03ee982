/*
 * Runs the bank-statement commands and words their results as lines of text. The plan command
 * reads the given statements as one, reviews them against the stored data and prints the review
 * without saving. The two imports change the data through Store::change, write it at once and then
 * print a summary. The report functions only build lists of lines without line ends, and
 * printLines adds those. Status 1 stands for a store that did not load, a file error during an
 * import or a failed write; status 2 for a plan's unreadable file or a payments import without
 * paths.
 */
#include "cli/BankCommands.h"

#include "bank/ExpensePlan.h"
#include "bank/OwnStatement.h"
#include "bank/StatementReader.h"
#include "cli/CommandLine.h"
#include "model/DisplayText.h"
#include "model/OwnDetails.h"
#include "model/Store.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace BankStatementImport;

namespace BankCommands {

namespace {

void printLines(const QStringList& lines) {
    for (const QString& line : lines) {
        CommandLine::printOut(line + u'\n');
    }
}

// Money as the command line writes it, printf-style: a point, no grouping, right-aligned in `width`.
QString plainMoney(double amount, int width = 0) {
    // Relies on fmtMoney grouping with an ordinary space and writing a decimal comma: "1 234,50"
    // becomes "1234.50", and a width of 12 puts five spaces in front. A longer text is not cut, it
    // only breaks the column.
    return DisplayText::fmtMoney(amount).remove(u' ').replace(u',', u'.').rightJustified(width);
}

// The first `count` characters as a reader sees them (grapheme clusters), so a cut never splits a
// surrogate pair or a letter from its accent.
QString leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // The size test ends the loop at the end of the text, where toNextBoundary would return -1 and
    // left(-1) the whole text. A text with fewer than `count` characters comes back complete, an
    // empty one empty.
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        end = boundaries.toNextBoundary();
    }
    return text.left(end);
}

QString payRowLine(const PayRow& row) {
    // All seven texts go into one arg call, which does not look for place markers in what it has
    // inserted, so a "%1" in a payer's name or a purpose is printed as it stands.
    return QStringLiteral("%1 %2 №%3 %4 %5 | %6 | %7")
        .arg(row.checked ? QStringLiteral("+") : QStringLiteral(" "), row.doc.dateStr, row.doc.docNumber,
             plainMoney(row.doc.amount, 12), why(row), leadingCharacters(row.doc.payerName, 28),
             leadingCharacters(row.doc.purpose, 58));
}

QList<PayRow> byDateTextThenNumber(QList<PayRow> rows) {
    // Both keys are compared as text, so number "10" comes before "9". The sort is stable, which
    // keeps rows with the same date and number in the order of the plan.
    std::stable_sort(rows.begin(), rows.end(), [](const PayRow& a, const PayRow& b) {
        if (a.doc.dateStr != b.doc.dateStr) {
            return a.doc.dateStr < b.doc.dateStr;
        }
        return a.doc.docNumber < b.doc.docNumber;
    });
    return rows;
}

QStringList reconLines(const QList<ReconIssue>& issues) {
    // The heading is printed for an empty list too, with a count of 0, so a reader can tell that
    // the check was made.
    QStringList lines{QStringLiteral("--- оплат в базе, которых нет в выписке: %1").arg(issues.size())};
    for (const ReconIssue& issue : issues) {
        lines.append(QStringLiteral("   счёт %1: %2 — %3")
                         .arg(issue.invoiceNumber, issue.detail, plainMoney(issue.amount)));
    }
    return lines;
}

QStringList proposalLines(const QList<NewCounterparty>& proposals) {
    const auto notClients = std::count_if(proposals.begin(), proposals.end(),
                                          [](const NewCounterparty& p) { return !p.isClient; });
    QStringList lines{QStringLiteral("--- контрагентов появится из выписки: %1 (из них «не клиентов»: %2)")
                          .arg(proposals.size())
                          .arg(notClients)};
    for (const NewCounterparty& p : proposals) {
        lines.append(QStringLiteral("   %1  INN %2  %3  %4 — %5")
                         .arg(p.name, p.inn.isEmpty() ? QStringLiteral("—") : p.inn, plainMoney(p.amount, 12),
                              p.isClient ? QStringLiteral("клиент") : QStringLiteral("НЕ КЛИЕНТ"), p.reason));
    }
    return lines;
}

// Nothing when no counterparty was created.
QStringList createdLine(const QStringList& names) {
    if (names.isEmpty()) {
        return {};
    }
    // The count is filled in before the names, so a percent sign with a digit in a name cannot
    // take the count's place. Two names A and B end in "2: A; B".
    return {QStringLiteral("Заведено контрагентов: %1: %2")
                .arg(names.size())
                .arg(names.join(QStringLiteral("; ")))};
}

} // namespace

int bankPlan(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store) {
        return 1;
    }
    // Several statements are planned as one, as the import window and the imports read them.
    // The first path is taken as it stands, even when it begins with "--".
    const QStringList paths = QStringList{args[index + 1]} + CommandLine::pathArguments(args, index + 1);
    const StatementFiles files = readStatements(paths, OwnDetails::of(store->data()));
    // One unreadable file stops the command before anything is printed, since a plan made from the
    // remaining files would look complete.
    if (!files.unreadablePaths.isEmpty()) {
        CommandLine::printError(QStringLiteral("Не удалось прочитать файл\n"));
        return 2;
    }
    printLines(planReport(review(store->data(), files.statement)));
    return 0;
}

int importPayments(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    const QStringList paths = CommandLine::pathArguments(args, index);
    if (paths.isEmpty()) {
        CommandLine::printError(QStringLiteral("Укажите путь к файлу выписки\n"));
        return 2;
    }
    PaymentsImport outcome;
    // The outcome is filled inside the callback and read after it, so this depends on change
    // running the callback before it returns.
    store->change([&](AppData& data) { outcome = BankStatementImport::importPayments(data, paths); });
    const bool saved = store->writeNow();
    printLines(paymentsSummary(outcome.outcome));
    for (const QString& error : outcome.outcome.errors) {
        CommandLine::printError(QStringLiteral("Ошибка: ") + error + u'\n');
    }
    // && binds tighter than ?:, so 0 needs both an empty error list and a successful write. The
    // summary above is printed either way.
    return outcome.outcome.errors.isEmpty() && saved ? 0 : 1;
}

int importExpenses(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    const QStringList paths = CommandLine::pathArguments(args, index);
    // The option may stand anywhere among the paths, because pathArguments skips whatever begins
    // with "--".
    const bool all = CommandLine::hasOption(args, QStringLiteral("--all"));
    ExpensesImport outcome;
    store->change([&](AppData& data) { outcome = BankStatementImport::importExpenses(data, paths, all); });
    for (const RefusedStatement& refused : outcome.refused) {
        CommandLine::printError(refusedLine(refused) + u'\n');
    }
    const bool saved = store->writeNow();
    printLines(expensesSummary(outcome));
    // A refused file makes the status 1 even though the expenses of the other files have been
    // recorded and written.
    return outcome.refused.isEmpty() && saved ? 0 : 1;
}

QString why(const PayRow& row) {
    const Decision& decision = row.decision;
    switch (decision.kind) {
    case DecisionKind::Invoice:
        return QStringLiteral("→ счёт %1 (%2)").arg(decision.invoiceNumber, decision.text);
    case DecisionKind::Noise:
        return QStringLiteral("· шум: ") + decision.text;
    // These kinds are listed instead of using a default, so that a compiler can warn when a new
    // kind is not handled. They share the plain wording below the switch.
    case DecisionKind::Duplicate:
    case DecisionKind::Overpaid:
    case DecisionKind::Unmatched:
        break;
    }
    return QStringLiteral("· ") + decision.text;
}

QStringList categoryLines(const QList<CategoryTotal>& totals) {
    QStringList lines;
    for (const CategoryTotal& total : totals) {
        // The name is padded to 30 characters, the count to 3 and the sum to 14; a longer value is
        // not cut and shifts the rest of its line. The order is that of the given totals.
        lines.append(QStringLiteral("   ") + total.category.leftJustified(30) + u' ' +
                     QString::number(total.count).rightJustified(3) + QStringLiteral(" шт ") +
                     plainMoney(total.sum, 14));
    }
    return lines;
}

QStringList planReport(const StatementReview& review) {
    QStringList lines;
    for (const PayRow& row : byDateTextThenNumber(review.payRows)) {
        lines.append(payRowLine(row));
    }
    const auto checked = std::count_if(review.expenseRows.begin(), review.expenseRows.end(),
                                       [](const ExpenseRow& r) { return r.checked; });
    lines.append(QStringLiteral("--- расходы (исходящих): %1, помечено как расходы: %2")
                     .arg(review.expenseRows.size())
                     .arg(checked));
    // Here the totals cover unchecked rows too, while the import's summary passes true to leave
    // them out.
    lines += categoryLines(categoryTotals(review.expenseRows, false));
    lines += reconLines(review.unconfirmed);
    lines += proposalLines(review.proposals);
    // Outgoing documents are found by subtraction, so the two counts add up to the number of
    // documents: 10 with 4 incoming leaves 6.
    const qsizetype incoming = review.incomingCount();
    lines.append(
        QStringLiteral("--- наших счетов в выписке: %1, входящих: %2, исходящих: %3, дней остатков: %4")
            .arg(review.ownAccounts.size())
            .arg(incoming)
            .arg(review.docs.size() - incoming)
            .arg(review.dayCount));
    return lines;
}

QStringList paymentsSummary(const PaymentOutcome& outcome) {
    const QString joiner = QStringLiteral(", ");
    // The numbers fill %1 and %2 first, then one call inserts the remaining texts without
    // searching them for markers. That form takes strings only, hence the conversion of
    // alreadyPaid.
    QStringList lines{
        QStringLiteral("Входящих платежей: %1. Записано оплат: %2. Оплачены: [%3]. Частично: [%4]. "
                       "Подвязано по ИНН: [%5]. Пропущено как уже учтённые: %6")
            .arg(outcome.incomingCount)
            .arg(outcome.paymentsAdded)
            .arg(outcome.paidNumbers.join(joiner), outcome.partialNumbers.join(joiner),
                 outcome.innMatchedNumbers.join(joiner), QString::number(outcome.alreadyPaid))};
    lines += createdLine(outcome.newCounterparties);
    return lines;
}

QStringList expensesSummary(const ExpensesImport& outcome) {
    QStringList lines{QStringLiteral("Записано расходов: %1").arg(outcome.applied.added)};
    lines += createdLine(outcome.applied.newCounterparties);
    lines += categoryLines(categoryTotals(outcome.rows, true));
    return lines;
}

QString refusedLine(const RefusedStatement& refused) {
    // Only this kind gets a fixed wording; other errors bring their own message. The path is
    // appended and not passed through arg, so percent signs in it have no effect.
    if (refused.error.kind == BankError::Kind::Unreadable) {
        return QStringLiteral("Не удалось прочитать ") + refused.path;
    }
    return refused.error.message + QStringLiteral(": ") + refused.path;
}

} // namespace BankCommands
