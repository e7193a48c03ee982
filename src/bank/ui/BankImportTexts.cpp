/*
 * Builds the Russian texts of the import window from the plan and from the results of writing,
 * without changing either. summary() and status() describe the plan as it stands, so the window
 * asks for them again after each change of marks or rows. The message functions report one
 * finished action each. Small helpers add up sums, count ticked rows and leave a line out when its
 * list is empty, so the messages contain no empty headings.
 */
#include "bank/ui/BankImportTexts.h"

#include "model/DisplayText.h"

#include <algorithm>

using namespace BankStatementImport;

namespace BankImportTexts {

namespace {

// These limits cut the lists only: the counts and sums in the messages cover all entries.
constexpr int kListedCounterparties = 8;
constexpr int kListedTakenOff = 12;

QString rubles(double amount) {
    return DisplayText::fmtMoney(amount) + QStringLiteral(" ₽");
}

// Adds up the document amounts of payment or expense rows, either of all rows or of the ticked
// ones; an empty list gives 0.
template <typename Row> double sumOf(const QList<Row>& rows, bool checkedOnly) {
    double sum = 0.0;
    for (const Row& row : rows) {
        if (!checkedOnly || row.checked) {
            sum += row.doc.amount;
        }
    }
    return sum;
}

template <typename Row> QString toWrite(const QList<Row>& rows) {
    // With rows of 100, 200 and 300 and the first two ticked, the line reads 2 of 3 and a sum of
    // 300.
    const auto checked = std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.checked; });
    return QStringLiteral("К записи: %1 из %2 на %3. ")
        .arg(QString::number(checked), QString::number(rows.size()), rubles(sumOf(rows, true)));
}

QString createdLines(const QStringList& names) {
    if (names.isEmpty()) {
        return {};
    }
    // Ten new counterparties are counted as 10, but the lines below name the first eight; mid()
    // simply returns fewer when the list is shorter.
    QString text = QStringLiteral("\n\nЗаведено контрагентов: %1.").arg(QString::number(names.size()));
    for (const QString& name : names.mid(0, kListedCounterparties)) {
        text += QStringLiteral("\n  ") + name;
    }
    return text;
}

// An empty list gives an empty string, lead and tail included, so the caller can append the result
// without a test.
QString numbersLine(const QString& lead, const QStringList& numbers, const QString& tail) {
    return numbers.isEmpty() ? QString() : lead + numbers.join(QStringLiteral(", ")) + tail;
}

} // namespace

QString decisionText(const Decision& decision) {
    switch (decision.kind) {
    // Only these two kinds get a lead-in; the others show the decision's own text unchanged.
    case DecisionKind::Noise:
        return QStringLiteral("не оплата: ") + decision.text;
    case DecisionKind::Unmatched:
        return QStringLiteral("не привязано: ") + decision.text;
    case DecisionKind::Invoice:
    case DecisionKind::Duplicate:
    case DecisionKind::Overpaid:
        break;
    }
    return decision.text;
}

QString summary(const BankImportPlan& plan, const QList<NewCounterparty>& proposals) {
    // Any error replaces the whole summary, so no counts appear for a plan that may not be
    // written.
    if (!plan.errors.isEmpty()) {
        return QStringLiteral("ОШИБКИ: ") + plan.errors.join(QStringLiteral("; "));
    }
    // All values go into one arg() call, which fills the places in a single pass: a file name that
    // itself contains "%2" is left as it is.
    QString text =
        QStringLiteral("Файлы: %1. Входящих: %2 на %3, исходящих: %4 на %5, расхождений с банком: %6.")
            .arg(plan.fileNames.join(QStringLiteral(", ")), QString::number(plan.payRows.size()),
                 rubles(sumOf(plan.payRows, false)), QString::number(plan.expRows.size()),
                 rubles(sumOf(plan.expRows, false)), QString::number(plan.issues.size()));
    if (!proposals.isEmpty()) {
        text += QStringLiteral(" Появятся новые контрагенты: ") + QString::number(proposals.size());
        // Three proposals with one non-client read "3 (1 — с пометкой «не клиент»)"; without
        // non-clients the bracket is left out.
        const auto notClients = std::count_if(proposals.begin(), proposals.end(),
                                              [](const NewCounterparty& p) { return !p.isClient; });
        if (notClients > 0) {
            text += QStringLiteral(" (%1 — с пометкой «не клиент»)").arg(QString::number(notClients));
        }
        text += u'.';
    }
    return text;
}

QString status(BankImportTab tab, const BankImportPlan& plan) {
    switch (tab) {
    case BankImportTab::Payments:
        return toWrite(plan.payRows) + QStringLiteral("Серые — уже учтены, шум банка или не опознаны.");
    case BankImportTab::Expenses:
        return toWrite(plan.expRows) + QStringLiteral("Вывод «на карту» и возвраты ошибочно пришедшего "
                                                      "расходом не считаются — они сняты по умолчанию.");
    case BankImportTab::Recon:
        break;
    }
    // Reached for the reconciliation tab alone, since the other two have returned above.
    return plan.issues.isEmpty()
               ? QStringLiteral("Все оплаты в программе подтверждены поручениями из выписки.")
               : QStringLiteral("Выбери строку и замени номер поручения на банковский, если деньги те же.");
}

// Puts the count first, then the lines that have something to say: invoices paid in full, in part
// and matched by tax number, new counterparties, rows left out and rows that failed.
QString paymentsMessage(const PaymentOutcome& outcome, const QList<PayRow>& rows) {
    QString text = QStringLiteral("Записано оплат: %1.").arg(QString::number(outcome.paymentsAdded));
    text +=
        numbersLine(QStringLiteral("\nОплачены полностью: счета "), outcome.paidNumbers, QStringLiteral("."));
    text += numbersLine(QStringLiteral("\nЧастично: счета "), outcome.partialNumbers, QStringLiteral("."));
    text += numbersLine(QStringLiteral("\nПодвязано по ИНН (в назначении номера счёта не было) — счета "),
                        outcome.innMatchedNumbers, QStringLiteral(". Проверь их."));
    text += createdLines(outcome.newCounterparties);
    // Payments matched to an invoice but unticked. Ticked rows are skipped by the same test, so it
    // does not matter that the list still contains the written ones.
    QList<PayRow> takenOff;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(takenOff), [](const PayRow& row) {
        return row.decision.kind == DecisionKind::Invoice && !row.checked;
    });
    if (!takenOff.isEmpty()) {
        text += QStringLiteral("\n\nСНЯТО С ЗАПИСИ %1 на %2:")
                    .arg(QString::number(takenOff.size()), rubles(sumOf(takenOff, false)));
        // With 15 such rows the heading gives 15 and their full sum, and 12 are listed.
        for (const PayRow& row : takenOff.mid(0, kListedTakenOff)) {
            text += QStringLiteral("\n  %1 №%2 %3 — %4")
                        .arg(row.doc.dateStr, row.doc.docNumber, rubles(row.doc.amount),
                             decisionText(row.decision));
        }
    }
    // A row whose invoice changed or went away after planning was not written: say so.
    if (!outcome.errors.isEmpty()) {
        text += QStringLiteral("\n\nНе записано:\n  ") + outcome.errors.join(QStringLiteral("\n  "));
    }
    return text;
}

QString expensesMessage(const ExpenseApply& applied) {
    return QStringLiteral("Добавлено расходов: %1.").arg(QString::number(applied.added)) +
           createdLines(applied.newCounterparties);
}

QString repairedMessage(const ReconIssue& issue, const BankDoc& doc) {
    // A recorded payment without an order number is named so, as "№" alone would say nothing.
    const QString old =
        issue.orderNumber.isEmpty() ? QStringLiteral("без номера") : QStringLiteral("№ ") + issue.orderNumber;
    return QStringLiteral("Счёт %1: %2 → поручение № %3 от %4.")
        .arg(issue.invoiceNumber, old, doc.docNumber, doc.dateStr);
}

QString noRepairSourceMessage(const ReconIssue& issue) {
    return QStringLiteral("В выписке нет платежа на %1 — заменить не на что.").arg(rubles(issue.amount));
}

} // namespace BankImportTexts
