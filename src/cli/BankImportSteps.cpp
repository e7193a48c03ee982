/*
 * Plans and applies bank statements on data held by the caller, and words the results as lines of
 * text. The dry run and the expenses import follow the same path: find which accounts of the
 * statements are our own, mark the documents as incoming or outgoing by them, and build rows from
 * the marked documents. The dry run takes the data as const and reports on the rows, while the
 * import applies them in place. Files the expenses import cannot use end up as errors in its
 * outcome, and saving is left to the caller.
 */
#include "cli/BankImportSteps.h"

#include "model/OwnDetails.h"
#include "bank/BankStatementImport.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace BankStatementImport;

namespace BankImportSteps {

namespace {

QString money12(double amount) {
    // asprintf does not follow the user's locale, so the decimal sign is a point: 1234.5 gives
    // "1234.50" with five spaces in front. An amount wider than 12 is printed in full.
    return QString::asprintf("%12.2f", amount);
}

// The first `count` characters as a reader sees them (grapheme clusters), so a cut never splits a
// surrogate pair or a letter from its accent.
QString leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // `taken` counts visible characters and `end` counts UTF-16 units: an emoji stored as a
    // surrogate pair moves `end` by two and `taken` by one. The size test keeps `end` from
    // becoming -1 once the text runs out.
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        end = boundaries.toNextBoundary();
    }
    return text.left(end);
}

QString payRowLine(const PayRow& row) {
    return QStringLiteral("%1 %2 №%3 %4 %5 | %6 | %7")
        .arg(row.checked ? QStringLiteral("+") : QStringLiteral(" "), row.doc.dateStr, row.doc.docNumber,
             money12(row.doc.amount), why(row), leadingCharacters(row.doc.payerName, 28),
             leadingCharacters(row.doc.purpose, 58));
}

QList<PayRow> byDateTextThenNumber(QList<PayRow> rows) {
    // Date and number are compared as text, not by value. The list is a copy, so the caller's rows
    // keep the order of the plan.
    std::stable_sort(rows.begin(), rows.end(), [](const PayRow& a, const PayRow& b) {
        if (a.doc.dateStr != b.doc.dateStr) {
            return a.doc.dateStr < b.doc.dateStr;
        }
        return a.doc.docNumber < b.doc.docNumber;
    });
    return rows;
}

QStringList reconLines(const QList<ReconIssue>& issues) {
    QStringList lines{QStringLiteral("--- оплат в базе, которых нет в выписке: %1").arg(issues.size())};
    for (const ReconIssue& issue : issues) {
        lines.append(QStringLiteral("   счёт %1: %2 — %3")
                         .arg(issue.invoiceNumber, issue.detail, QString::asprintf("%.2f", issue.amount)));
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
        // Name, INN and reason go in through one arg call, so place markers that occur in them are
        // not replaced.
        lines.append(QStringLiteral("   %1  INN %2  %3  %4 — %5")
                         .arg(p.name, p.inn.isEmpty() ? QStringLiteral("—") : p.inn, money12(p.amount),
                              p.isClient ? QStringLiteral("клиент") : QStringLiteral("НЕ КЛИЕНТ"), p.reason));
    }
    return lines;
}

// Nothing when no counterparty was created.
QStringList createdLine(const QStringList& names) {
    if (names.isEmpty()) {
        return {};
    }
    return {QStringLiteral("Заведено контрагентов: %1: %2")
                .arg(names.size())
                .arg(names.join(QStringLiteral("; ")))};
}

} // namespace

QString why(const PayRow& row) {
    const Decision& decision = row.decision;
    switch (decision.kind) {
    case DecisionKind::Invoice:
        return QStringLiteral("→ счёт %1 (%2)").arg(decision.invoiceNumber, decision.text);
    case DecisionKind::Noise:
        return QStringLiteral("· шум: ") + decision.text;
    // Named one by one without a default, so that adding a kind can draw a compiler warning here.
    case DecisionKind::Duplicate:
    case DecisionKind::Overpaid:
    case DecisionKind::Unmatched:
        break;
    }
    return QStringLiteral("· ") + decision.text;
}

QStringList categoryTotals(const QList<ExpenseRow>& rows, bool checkedOnly) {
    struct Total {
        QString category;
        int count = 0;
        double sum = 0.0;
    };
    // The list holds the totals in order and the hash finds a category's place in it, since a
    // QHash keeps no order of its own.
    QList<Total> totals;
    QHash<QString, qsizetype> positions;
    // Categories in menu order first, so equal sums keep that order.
    for (const QString& category : expenseCategories()) {
        // Must come before the append: the size at this point is the index the new total is about
        // to get.
        positions.insert(category, totals.size());
        totals.append({category});
    }
    for (const ExpenseRow& row : rows) {
        if (checkedOnly && !row.checked) {
            continue;
        }
        // A category outside the menu is added after the menu ones, at its first row, so its
        // expenses still show up in the totals.
        if (!positions.contains(row.category)) {
            positions.insert(row.category, totals.size());
            totals.append({row.category});
        }
        // The reference is taken only after a possible append, which may move the list's elements
        // and would leave an earlier reference dangling.
        Total& total = totals[positions.value(row.category)];
        ++total.count;
        total.sum += row.doc.amount;
    }
    // With sums A 100, B 100 and C 250 in menu order the result is C, A, B.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const Total& a, const Total& b) { return a.sum > b.sum; });
    QStringList lines;
    for (const Total& total : totals) {
        // Tests the count and not the sum: menu categories without rows are dropped, but one whose
        // rows add up to 0 is still listed.
        if (total.count > 0) {
            lines.append(QStringLiteral("   ") + total.category.leftJustified(30) + u' ' +
                         QString::asprintf("%3d", total.count) + QStringLiteral(" шт ") +
                         QString::asprintf("%14.2f", total.sum));
        }
    }
    return lines;
}

QStringList bankPlanReport(const AppData& data, const Statement& statement) {
    const QSet<QString> ours = ownAccountsOf(statement, data);
    // The steps below work on these marked documents and not on statement.docs, because payments
    // and expenses are told apart by the direction set here.
    const QList<BankDoc> docs = markIncoming(statement.docs, ours);
    const QList<PayRow> payRows = plan(data, docs);
    QStringList lines;
    // Sorts a copy for printing only; the missing-payments check and the proposals further down
    // get the rows in plan order.
    for (const PayRow& row : byDateTextThenNumber(payRows)) {
        lines.append(payRowLine(row));
    }
    const QList<ExpenseRow> expRows = expensePlan(data, docs);
    const auto checked =
        std::count_if(expRows.begin(), expRows.end(), [](const ExpenseRow& r) { return r.checked; });
    lines.append(QStringLiteral("--- расходы (исходящих): %1, помечено как расходы: %2")
                     .arg(expRows.size())
                     .arg(checked));
    lines += categoryTotals(expRows, false);
    lines += reconLines(paymentsMissingInBank(data, payRows));
    lines += proposalLines(counterpartiesToCreate(data, payRows, expRows));
    const auto incomingCount =
        std::count_if(docs.begin(), docs.end(), [](const BankDoc& d) { return d.incoming; });
    // The outgoing count is what remains after the incoming one, so a document is counted on
    // exactly one side.
    lines.append(
        QStringLiteral("--- наших счетов в выписке: %1, входящих: %2, исходящих: %3, дней остатков: %4")
            .arg(ours.size())
            .arg(incomingCount)
            .arg(docs.size() - incomingCount)
            .arg(statement.days.size()));
    return lines;
}

PaymentsImport importPayments(AppData& data, const QStringList& paths) {
    PaymentsImport outcome;
    outcome.result = run(data, paths);
    // Runs after the payments import, on the data as that step left it. Both steps get the full
    // list of paths, and their results are kept apart in the outcome.
    outcome.daysChanged = mergeBankDays(data, ownStatementDays(data, paths));
    return outcome;
}

QStringList paymentsSummary(const Result& result) {
    const QString joiner = QStringLiteral(", ");
    QStringList lines{
        QStringLiteral("Входящих платежей: %1. Записано оплат: %2. Оплачены: [%3]. Частично: [%4]. "
                       "Подвязано по ИНН: [%5]. Пропущено как уже учтённые: %6")
            .arg(result.incomingCount)
            .arg(result.paymentsAdded)
            .arg(result.paidNumbers.join(joiner), result.partialNumbers.join(joiner),
                 result.innMatchedNumbers.join(joiner), QString::number(result.alreadyPaid))};
    lines += createdLine(result.newCounterparties);
    return lines;
}

QStringList expensesSummary(const ExpensesImport& outcome) {
    QStringList lines{QStringLiteral("Записано расходов: %1").arg(outcome.applied.added)};
    lines += createdLine(outcome.applied.newCounterparties);
    // Limited to checked rows, unlike the dry run, which totals all of them.
    lines += categoryTotals(outcome.rows, true);
    return lines;
}

ExpensesImport importExpenses(AppData& data, const QStringList& paths, bool all) {
    ExpensesImport outcome;
    QSet<QString> accounts;
    // Declared outside the loop so that it carries over from file to file: a document found in two
    // overlapping statements is kept once.
    QSet<QString> seen;
    QList<BankDoc> docs;
    for (const QString& path : paths) {
        const std::optional<Statement> statement = loadFile(path);
        if (!statement) {
            outcome.errors.append(QStringLiteral("Не удалось прочитать ") + path);
            // A file that fails here or in the next test adds neither documents nor accounts, and
            // the files after it are still read.
            continue;
        }
        if (ownAccountsOf(*statement, data).isEmpty()) {
            outcome.errors.append(
                QStringLiteral("В выписке не найдено ни одного расчётного счёта, совпадающего с "
                               "реквизитами организаций: ") +
                path);
            continue;
        }
        accounts.unite(statement->accounts);
        docs += withoutRepeats(statement->docs, seen);
    }
    // Worked out over all accepted files together: if one file brings account A and another B,
    // both count as ours when the documents of either are marked. intersect also shrinks
    // `accounts` itself, so the full set is gone after this line.
    const QSet<QString> ours = accounts.intersect(OwnDetails::of(data).bankAccounts);
    outcome.rows = expensePlan(data, markIncoming(docs, ours));
    // Has to happen before the rows are applied. The checks are kept in outcome.rows, where
    // expensesSummary reads them again for its totals, so with `all` every row counts there.
    if (all) {
        for (ExpenseRow& row : outcome.rows) {
            row.checked = true;
        }
    }
    outcome.applied = applyExpenses(data, outcome.rows);
    return outcome;
}

} // namespace BankImportSteps
