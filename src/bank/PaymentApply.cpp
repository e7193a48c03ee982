/*
 * Writes planned statement payments into invoices, checks recorded payments against a statement
 * and merges daily balances. The full import goes through run: it refuses a statement without our
 * accounts, marks the incoming documents, has them planned and passes the rows to apply, which
 * appends the payments and sets the statuses. Reconciliation is a separate path:
 * paymentsMissingInBank lists issues, repairSource picks a statement row for one, and
 * repairOrderNumber rewrites the recorded payment from that row's document. Changes go straight
 * into the AppData passed in.
 */
#include "bank/PaymentApply.h"

#include "bank/AmountIndex.h"
#include "bank/CounterpartyProposals.h"
#include "bank/OwnStatement.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementDates.h"
#include "bank/StatementReader.h"
#include "model/DisplayText.h"
#include "model/Money.h"
#include "model/OwnDetails.h"
#include "model/TextDecoding.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace BankStatementImport {

namespace {

// The order number is trimmed here, and an empty purpose or payer name leaves its field as a new
// Payment has it. The note records whether the invoice was found by the payer's INN, the one match
// that does not rest on the purpose text.
Payment makePayment(const BankDoc& doc, bool byPayerInn) {
    Payment payment;
    payment.amount = doc.amount;
    payment.date = paymentDate(doc);
    payment.orderNumber = TextDecoding::trimSpacesAndTabs(doc.docNumber);
    payment.orderDate = parseDate(doc.dateStr);
    payment.note = byPayerInn ? QStringLiteral("банк-выписка (по ИНН)") : QStringLiteral("банк-выписка");
    if (!doc.purpose.isEmpty()) {
        payment.purpose = doc.purpose;
    }
    if (!doc.payerName.isEmpty()) {
        payment.payerName = doc.payerName;
    }
    return payment;
}

// A document whose date cannot be parsed counts as today's. The stable sort keeps the given order
// within a day, so rows of 3 May, 1 May (a), 1 May (b) come out as a, b, 3 May. The order matters
// because writePayment takes the invoice's order number from the first payment that has one.
QList<PayRow> byDocumentDay(const QList<PayRow>& rows) {
    const QDate today = QDate::currentDate();
    QList<std::pair<QDate, PayRow>> keyed;
    for (const PayRow& row : rows) {
        const std::optional<QDateTime> date = parseDate(row.doc.dateStr);
        keyed.append({date ? localDay(*date) : today, row});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PayRow> ordered;
    for (const auto& entry : keyed) {
        ordered.append(entry.second);
    }
    return ordered;
}

// The payment is appended before the status is judged, so that it counts. For a total of 1000, a
// row of 400 makes the invoice partly paid and a later row of 600 makes it paid; its number then
// stands in both the partial and the paid list.
void writePayment(Invoice& invoice, const PayRow& row, PaymentOutcome& result) {
    const bool byPayerInn = row.decision.matchedBy == MatchedBy::PayerInn;
    const Payment payment = makePayment(row.doc, byPayerInn);
    if (!invoice.payments) {
        invoice.payments.emplace();
    }
    invoice.payments->append(payment);
    ++result.paymentsAdded;
    if (byPayerInn) {
        result.innMatchedNumbers.append(invoice.number);
    }
    // An order number already on the invoice is kept; later payments do not replace it or its
    // date.
    if (invoice.paidOrderNumber.value_or(QString()).isEmpty() && !payment.orderNumber.isEmpty()) {
        invoice.paidOrderNumber = payment.orderNumber;
        invoice.paidOrderDate = payment.date;
    }
    if (invoice.isPaidInFull()) {
        invoice.status = InvoiceStatus::Paid;
        result.paidNumbers.append(invoice.number);
    } else {
        invoice.status = InvoiceStatus::PartiallyPaid;
        result.partialNumbers.append(invoice.number);
    }
}

// All three texts go through a single arg call, so a "%1" inside a document number is not taken
// for a placeholder.
QString staleRowError(const PayRow& row) {
    return QStringLiteral("Счёт № %1 изменён или удалён после разбора выписки — оплата по поручению № %2 "
                          "на %3 не записана")
        .arg(row.decision.invoiceNumber, row.doc.docNumber,
             DisplayText::fmtMoney(row.doc.amount) + QStringLiteral(" ₽"));
}

// The first row of about the same amount, in row order.
class RowsByAmount {
public:
    // Keeps a reference to the rows, which must outlive this object and stay unchanged, since the
    // index stores positions in them.
    explicit RowsByAmount(const QList<PayRow>& rows)
        : m_rows(rows) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            m_index.add(rows[i].doc.amount, i);
        }
    }

    const PayRow* first(double amount) const {
        for (qsizetype i : m_index.candidates(amount)) {
            // The index only narrows the search and this test decides: 100.00 and 100.01 are
            // different amounts.
            if (std::abs(m_rows[i].doc.amount - amount) < kHalfKopeck) {
                return &m_rows[i];
            }
        }
        return nullptr;
    }

private:
    const QList<PayRow>& m_rows;
    AmountIndex m_index;
};

// Returns nothing when the statement confirms the payment, else the text that explains the doubt.
std::optional<QString> reconDetail(const Payment& payment, const QSet<QString>& numbers,
                                   const RowsByAmount& rows) {
    // A matching order number confirms the payment by itself; the amount is not compared.
    if (!payment.orderNumber.isEmpty() && numbers.contains(payment.orderNumber)) {
        return std::nullopt;
    }
    const PayRow* same = rows.first(payment.amount);
    // Without an order number, an equal amount is the only possible confirmation. With a number
    // that the statement lacks, an equal amount only suggests that the number was recorded
    // wrongly.
    if (payment.orderNumber.isEmpty()) {
        if (same) {
            return std::nullopt;
        }
        return QStringLiteral("оплата без номера поручения, такой суммы в выписке нет");
    }
    if (same) {
        return QStringLiteral("в выписке есть поручение той же суммы № %1 от %2 — вероятно, в оплате записан "
                              "не тот номер")
            .arg(same->doc.docNumber, same->doc.dateStr);
    }
    return QStringLiteral("поручения № %1 в выписке нет").arg(payment.orderNumber);
}

// A whole decimal integer within 64 bits, else nothing.
std::optional<qint64> numericValue(const QString& text) {
    const qsizetype digitsFrom = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // Empty text and a lone sign have no digits and are not numbers.
    if (text.size() == digitsFrom) {
        return std::nullopt;
    }
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        // One other character, as in "12/A", makes the whole text non-numeric.
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A run of digits too long for 64 bits clears ok and is treated as text.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void appendUnique(QStringList& into, const QStringList& from) {
    for (const QString& number : from) {
        if (!into.contains(number)) {
            into.append(number);
        }
    }
}

} // namespace

PaymentOutcome apply(AppData& data, const QList<PayRow>& rows) {
    QHash<QUuid, qsizetype> positions;
    // Walking backwards lets the first stored invoice win if an id occurs twice, because insert
    // replaces the earlier entry. The positions hold during the loop below, which adds and removes
    // no invoices.
    for (qsizetype i = data.invoices.size() - 1; i >= 0; --i) {
        positions.insert(data.invoices[i].id, i);
    }
    PaymentOutcome result;
    for (const PayRow& row : byDocumentDay(rows)) {
        // Duplicates and noise are counted whether the row is checked or not, so this comes before
        // the filter.
        if (row.decision.kind == DecisionKind::Duplicate) {
            ++result.alreadyPaid;
        } else if (row.decision.kind == DecisionKind::Noise) {
            ++result.noiseCount;
        }
        if (row.decision.kind != DecisionKind::Invoice || !row.checked) {
            continue;
        }
        const auto found = positions.constFind(row.decision.invoiceId);
        if (found == positions.constEnd() || data.invoices[*found].number != row.decision.invoiceNumber) {
            result.errors.append(staleRowError(row));
            continue;
        }
        writePayment(data.invoices[*found], row, result);
    }
    result.newCounterparties = createCounterparties(data, counterpartiesToCreate(data, rows, {}));
    return result;
}

QList<ReconIssue> paymentsMissingInBank(const AppData& data, const QList<PayRow>& rows) {
    // The numbers come from all rows, whatever their decision: a row judged a duplicate or noise
    // still proves that the bank has the order.
    QSet<QString> numbers;
    for (const PayRow& row : rows) {
        if (!row.doc.docNumber.isEmpty()) {
            numbers.insert(row.doc.docNumber);
        }
    }
    const RowsByAmount byAmount(rows);
    QList<ReconIssue> issues;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.status == InvoiceStatus::Draft) {
            continue;
        }
        for (const Payment& payment : invoice.paymentList()) {
            if (std::optional<QString> detail = reconDetail(payment, numbers, byAmount)) {
                issues.append({invoice.number, *detail, payment.amount, payment.date, payment.orderNumber});
            }
        }
    }
    return issues;
}

const PayRow* repairSource(const ReconIssue& issue, const QList<PayRow>& rows) {
    for (const PayRow& row : rows) {
        if (std::abs(row.doc.amount - issue.amount) < kHalfKopeck && row.doc.docNumber != issue.orderNumber) {
            return &row;
        }
    }
    return nullptr;
}

// The first invoice with the issue's number is the only one searched, and in it the first payment
// with the issue's order number is rewritten. The invoice's status is left alone.
std::optional<QUuid> repairOrderNumber(AppData& data, const ReconIssue& issue, const BankDoc& doc) {
    for (Invoice& invoice : data.invoices) {
        if (invoice.number != issue.invoiceNumber) {
            continue;
        }
        if (!invoice.payments) {
            return std::nullopt;
        }
        for (Payment& payment : *invoice.payments) {
            if (payment.orderNumber == issue.orderNumber) {
                payment.orderNumber = doc.docNumber;
                payment.orderDate = parseDate(doc.dateStr);
                payment.date = paymentDate(doc);
                payment.purpose = doc.purpose;
                payment.payerName = doc.payerName;
                payment.note = QStringLiteral("банк-выписка (номер исправлен по выписке)");
                return invoice.id;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

PaymentOutcome run(AppData& data, const StatementFiles& files) {
    QStringList errors;
    for (const QString& path : files.unreadablePaths) {
        errors.append(BankError::unreadable(path).message);
    }
    // The refusal comes before anything touches the data. If no file could be read at all, only
    // the unreadable paths are reported, since there is no statement to call foreign.
    if (files.ownAccounts.isEmpty()) {
        if (!files.readPaths.isEmpty()) {
            errors.append(BankError::foreignStatement().message);
        }
        PaymentOutcome refused;
        refused.errors = errors;
        return refused;
    }
    // Marking must precede planning: plan skips documents that are not marked incoming.
    const QList<BankDoc> docs = markIncoming(files.statement.docs, files.ownAccounts);
    PaymentOutcome result = apply(data, plan(data, docs));
    result.incomingCount =
        int(std::count_if(docs.begin(), docs.end(), [](const BankDoc& d) { return d.incoming; }));
    // An invoice that received two payments in this import was appended twice, so each list is
    // reduced to single numbers before sorting.
    for (QStringList* numbers : {&result.paidNumbers, &result.partialNumbers, &result.innMatchedNumbers}) {
        QStringList unique;
        appendUnique(unique, *numbers);
        sortInvoiceNumbers(unique);
        *numbers = unique;
    }
    // File errors go before row errors.
    result.errors = errors + result.errors;
    return result;
}

// Stored balances for 1, 2 and 3 May merged with new ones for 2 and 4 May give 1, the new 2, 3 and
// 4. An empty list leaves the stored days untouched.
bool mergeBankDays(AppData& data, const QList<BankDay>& days) {
    if (days.isEmpty()) {
        return false;
    }
    QSet<QDate> taken;
    for (const BankDay& day : days) {
        // Days are compared by local calendar day because the stored date carries a time, which
        // may differ between two balances of one day.
        taken.insert(localDay(day.date));
    }
    QList<BankDay> stored;
    for (const BankDay& day : data.bankDays.value_or(QList<BankDay>{})) {
        if (!taken.contains(localDay(day.date))) {
            stored.append(day);
        }
    }
    stored += days;
    std::stable_sort(stored.begin(), stored.end(),
                     [](const BankDay& a, const BankDay& b) { return a.date < b.date; });
    data.bankDays = stored;
    return true;
}

// Texts that are not numbers take the largest value and so go to the end: "10", "A-1", "9", "7",
// "007" become "007", "7", "9", "10", "A-1".
void sortInvoiceNumbers(QStringList& numbers) {
    static constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    std::stable_sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) {
        const qint64 va = numericValue(a).value_or(kLargest);
        const qint64 vb = numericValue(b).value_or(kLargest);
        return va != vb ? va < vb : a < b;
    });
}

} // namespace BankStatementImport
