/*
 * Checks how planned bank rows are written into the store as invoice payments, and what the
 * outcome reports about them. Most tests build rows by hand, so that apply is tried without the
 * matching step, while the statement file test goes through reading and run. Further tests compare
 * stored payments with the bank's rows and repair a wrong order number, using the issue as the
 * link between the two. The rest cover the sorting of invoice numbers and the merging of bank
 * days.
 */
#include "bank/PaymentApply.h"

#include "bank/BankError.h"

#include "bank/PaymentMatching.h"
#include "model/OwnDetails.h"

#include "BankTestData.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

// Builds a row as if matching had already chosen the invoice. The decision copies the invoice's id
// and number at this moment, and apply later compares both with the store, so a row can go stale
// when the invoice changes.
PayRow invoiceRow(const Invoice& invoice, const QString& number, const QString& date, double amount,
                  MatchedBy by = MatchedBy::Number) {
    PayRow row;
    row.doc = incoming(number, date, amount, QStringLiteral("Оплата"), QStringLiteral("5001112223"),
                       QStringLiteral("ООО Ромашка"));
    row.decision = Decision::invoice(invoice.id, invoice.number, by,
                                     by == MatchedBy::PayerInn ? QStringLiteral("по ИНН плательщика")
                                                               : QStringLiteral("счёт № 1 из назначения"));
    row.checked = true;
    return row;
}

} // namespace

// Each test gets its own fixture object, so changes to the store don't leak between tests. The
// tests rely on positions: invoices[0] is number 1 with a total of 1000, and invoices[1] is number
// 2, a draft with a total of 0.
class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = withOrganization();
        addCounterparty(data, QStringLiteral("ООО Ромашка"), QStringLiteral("5001112223"));
        addInvoice(data, QStringLiteral("1"), localDay(2025, 3, 1), 1000);
        addInvoice(data, QStringLiteral("2"), localDay(2025, 3, 1), 0);
        data.invoices[1].status = InvoiceStatus::Draft;
    }
    AppData data;
};

TEST_F(ApplyTest, EarliestPaymentFirstThenPaid) {
    // A copy, so the rows are built from the invoice as it was before apply changes the store.
    const Invoice invoice = data.invoices[0];
    PayRow late = invoiceRow(invoice, QStringLiteral("600"), QStringLiteral("05.03.2025"), 600);
    PayRow early =
        invoiceRow(invoice, QStringLiteral(" 400 "), QStringLiteral("03.03.2025"), 400, MatchedBy::PayerInn);
    // The received date becomes the payment's date, while the order date keeps the document's
    // 03.03. The payment of 4 March still comes before the one of 5 March.
    early.doc.receivedStr = QStringLiteral("04.03.2025");
    // The later row is passed first to show that apply orders rows by date. 400 of 1000 makes the
    // invoice partly paid, then 600 more closes it, so number 1 appears in both the partial and
    // the paid list.
    const PaymentOutcome result = apply(data, {late, early});
    EXPECT_EQ(result.paymentsAdded, 2);
    EXPECT_EQ(result.partialNumbers, QStringList{QStringLiteral("1")});
    EXPECT_EQ(result.paidNumbers, QStringList{QStringLiteral("1")});
    EXPECT_EQ(result.innMatchedNumbers, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(result.errors.isEmpty());
    const Invoice& paid = data.invoices[0];
    EXPECT_EQ(paid.status, InvoiceStatus::Paid);
    // The invoice keeps the order number of its first payment, not of the one that closed it. The
    // spaces around 400 are trimmed.
    EXPECT_EQ(paid.paidOrderNumber, QStringLiteral("400"));
    EXPECT_EQ(paid.paidOrderDate, localDay(2025, 3, 4));
    ASSERT_EQ(paid.payments->size(), 2);
    const Payment& first = paid.payments->at(0);
    EXPECT_DOUBLE_EQ(first.amount, 400);
    EXPECT_EQ(first.date, localDay(2025, 3, 4));
    EXPECT_EQ(first.orderNumber, QStringLiteral("400"));
    EXPECT_EQ(first.orderDate, localDay(2025, 3, 3));
    EXPECT_EQ(first.note, QStringLiteral("банк-выписка (по ИНН)"));
    EXPECT_EQ(first.purpose, QStringLiteral("Оплата"));
    EXPECT_EQ(first.payerName, QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(paid.payments->at(1).note, QStringLiteral("банк-выписка"));
}

TEST_F(ApplyTest, OnlyAPayerInnMatchIsNotedAsOne) {
    // The how texts of number and date matches can hold the letters "ИНН" themselves.
    Invoice& named = addInvoice(data, QStringLiteral("ИНН-3"), localDay(2025, 3, 1), 300);
    PayRow byNumber = invoiceRow(named, QStringLiteral("1"), QStringLiteral("03.03.2025"), 100);
    // The texts are set against the match kinds on purpose: this one holds the letters but was
    // matched by number, and the other lacks them but was matched by payer INN. The note and the
    // outcome's list must follow matchedBy.
    byNumber.decision.text = QStringLiteral("счёт № ИНН-3 из назначения");
    PayRow byInn =
        invoiceRow(named, QStringLiteral("2"), QStringLiteral("03.03.2025"), 100, MatchedBy::PayerInn);
    byInn.decision.text = QStringLiteral("как угодно");
    const PaymentOutcome result = apply(data, {byNumber, byInn});
    EXPECT_EQ(result.innMatchedNumbers, QStringList{QStringLiteral("ИНН-3")});
    const QList<Payment>& payments = *data.invoices.last().payments;
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[0].note, QStringLiteral("банк-выписка"));
    EXPECT_EQ(payments[1].note, QStringLiteral("банк-выписка (по ИНН)"));
}

TEST_F(ApplyTest, StatusWithinHalfAKopeck) {
    struct Case {
        double amount;
        InvoiceStatus status;
    };
    // Against a total of 1000, 999.99 leaves 0.01 and is partly paid, while 999.995 leaves about
    // half a kopeck and is paid. 1200 overpays and still gives Paid.
    for (const Case& c : {Case{999.99, InvoiceStatus::PartiallyPaid}, Case{999.995, InvoiceStatus::Paid},
                          Case{1000.0, InvoiceStatus::Paid}, Case{1200.0, InvoiceStatus::Paid}}) {
        SCOPED_TRACE(c.amount);
        // Each amount is applied to a new copy of the store; otherwise the payments would add up
        // from case to case.
        AppData copy = data;
        const PaymentOutcome result = apply(copy, {invoiceRow(copy.invoices[0], QStringLiteral("5"),
                                                              QStringLiteral("03.03.2025"), c.amount)});
        EXPECT_EQ(copy.invoices[0].status, c.status);
        // The invoice must appear once, in one of the two lists and not in both.
        EXPECT_EQ(result.paidNumbers.size() + result.partialNumbers.size(), 1);
    }
}

TEST_F(ApplyTest, ZeroTotalDraftBecomesPartlyPaidAndBlankNumberLeavesOrderUnset) {
    // A number made of spaces is trimmed to an empty string on the payment, and the invoice's own
    // order number stays unset rather than becoming empty. The payment of 10 can't close an
    // invoice whose total is 0.
    const PaymentOutcome result =
        apply(data, {invoiceRow(data.invoices[1], QStringLiteral("  "), QStringLiteral("03.03.2025"), 10)});
    EXPECT_EQ(result.partialNumbers, QStringList{QStringLiteral("2")});
    EXPECT_EQ(data.invoices[1].status, InvoiceStatus::PartiallyPaid);
    EXPECT_EQ(data.invoices[1].payments->at(0).orderNumber, QString());
    EXPECT_FALSE(data.invoices[1].paidOrderNumber);
}

// Both rows were decided before either was written, so the second still points at an invoice that
// the first has just closed. Apply records the money anyway: number 1 is listed as paid twice, and
// the invoice keeps order number 7 from the first payment.
TEST_F(ApplyTest, TwoFullPaymentsInOnePlanAreBothWritten) {
    const Invoice invoice = data.invoices[0];
    const PaymentOutcome result =
        apply(data, {invoiceRow(invoice, QStringLiteral("7"), QStringLiteral("03.03.2025"), 1000),
                     invoiceRow(invoice, QStringLiteral("8"), QStringLiteral("03.03.2025"), 1000)});
    EXPECT_EQ(result.paidNumbers, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(data.invoices[0].paidOrderNumber, QStringLiteral("7"));
}

TEST_F(ApplyTest, UncheckedAndOtherVerdictsWriteNothing) {
    PayRow unchecked = invoiceRow(data.invoices[0], QStringLiteral("1"), QStringLiteral("03.03.2025"), 100);
    unchecked.checked = false;
    PayRow duplicate = unchecked;
    duplicate.decision = Decision::other(DecisionKind::Duplicate, QStringLiteral("уже учтено"));
    // The noise and overpaid rows are copied from this one and so are checked as well. That shows
    // the verdict, not just the check mark, stops a payment from being written.
    duplicate.checked = true;
    PayRow noise = duplicate;
    noise.decision = Decision::other(DecisionKind::Noise, QStringLiteral("шум"));
    PayRow overpaid = duplicate;
    overpaid.decision = Decision::other(DecisionKind::Overpaid, QStringLiteral("закрыт"));
    const PaymentOutcome result = apply(data, {unchecked, duplicate, noise, overpaid});
    EXPECT_EQ(result.paymentsAdded, 0);
    // The Duplicate and Overpaid rows raise this count by one between them.
    EXPECT_EQ(result.alreadyPaid, 1);
    EXPECT_EQ(result.noiseCount, 1);
    EXPECT_FALSE(data.invoices[0].payments);
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Sent);
}

TEST_F(ApplyTest, RowsFollowTheirInvoiceAndSkipStaleOnes) {
    // Both rows are planned against the untouched store, before the copies below are changed.
    const PayRow toFirst =
        invoiceRow(data.invoices[0], QStringLiteral("11"), QStringLiteral("03.03.2025"), 100);
    const PayRow toSecond =
        invoiceRow(data.invoices[1], QStringLiteral("12"), QStringLiteral("03.03.2025"), 5);

    // Reordered list: each payment still reaches the invoice it was planned for.
    AppData reordered = data;
    // After the swap, position 0 holds invoice 2. Payments reach the right invoice because rows
    // find it by id and not by position.
    std::swap(reordered.invoices[0], reordered.invoices[1]);
    EXPECT_TRUE(apply(reordered, {toFirst, toSecond}).errors.isEmpty());
    EXPECT_EQ(reordered.invoices[1].payments->at(0).orderNumber, QStringLiteral("11"));
    EXPECT_EQ(reordered.invoices[0].payments->at(0).orderNumber, QStringLiteral("12"));

    AppData removed = data;
    removed.invoices.removeFirst();
    AppData renumbered = data;
    renumbered.invoices[0].number = QStringLiteral("1-бис");
    // In one store the id is gone, and in the other the id remains but the number has changed.
    // Either is enough to refuse row 11 with an error, while row 12 is still written in the same
    // call.
    for (AppData* changed : {&removed, &renumbered}) {
        const PaymentOutcome result = apply(*changed, {toFirst, toSecond});
        EXPECT_EQ(result.paymentsAdded, 1);
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_EQ(result.errors[0],
                  QStringLiteral("Счёт № 1 изменён или удалён после разбора выписки — оплата по "
                                 "поручению № 11 на 100,00 ₽ не записана"));
        // Payment 11 must not land on some other invoice, so the surviving payments are checked
        // across the whole store.
        for (const Invoice& invoice : changed->invoices) {
            for (const Payment& payment : invoice.paymentList()) {
                EXPECT_EQ(payment.orderNumber, QStringLiteral("12"));
            }
        }
    }
}

TEST_F(ApplyTest, ApplyCreatesProposedPayers) {
    PayRow unmatched;
    // The document has no payer INN, so the new counterparty is made from the name. An unmatched
    // row still proposes its payer, which is added at the end of the list and flagged as not a
    // client.
    unmatched.doc = incoming(QStringLiteral("1"), QStringLiteral("03.03.2025"), 50, QStringLiteral("Аванс"),
                             {}, QStringLiteral("ООО Новый"));
    unmatched.decision = Decision::other(DecisionKind::Unmatched, QStringLiteral("нет"));
    const PaymentOutcome result = apply(data, {unmatched});
    EXPECT_EQ(result.newCounterparties, QStringList{QStringLiteral("ООО Новый — не клиент")});
    EXPECT_EQ(data.counterparties.last().notClient, true);
}

TEST_F(ApplyTest, Reconciliation) {
    Invoice& invoice = data.invoices[0];
    // Payment 15 is found by its number, although the amounts 1 and 999 differ. The unnumbered 500
    // is accepted because the statement has that amount. Payments 16, 700 and 18 remain as the
    // three issues.
    invoice.payments = QList<Payment>{payment(1, localDay(2025, 3, 1), QStringLiteral("15")),
                                      payment(500, localDay(2025, 3, 1), QStringLiteral("16")),
                                      payment(500, localDay(2025, 3, 1), QString()),
                                      payment(700, localDay(2025, 3, 1), QString()),
                                      payment(800, localDay(2025, 3, 2), QStringLiteral("18"))};
    data.invoices[1].payments = QList<Payment>{payment(900, localDay(2025, 3, 1), QStringLiteral("99"))};
    PayRow r15 = invoiceRow(invoice, QStringLiteral("15"), QStringLiteral("01.03.2025"), 999);
    PayRow r17 = invoiceRow(invoice, QStringLiteral("17"), QStringLiteral("02.03.2025"), 500.004);
    PayRow r19 = invoiceRow(invoice, QStringLiteral("19"), QStringLiteral("02.03.2025"), 500);
    const QList<ReconIssue> issues = paymentsMissingInBank(data, {r15, r17, r19});
    ASSERT_EQ(issues.size(), 3);
    // Rows 17 and 19 both fit the amount 500, the first with a difference of 0.004, and the
    // earlier row is named. The issue carries the invoice number, amount, date and order number
    // that the repair later uses to find the payment.
    EXPECT_EQ(issues[0],
              (ReconIssue{QStringLiteral("1"),
                          QStringLiteral("в выписке есть поручение той же суммы № 17 от 02.03.2025 — "
                                         "вероятно, в оплате записан не тот номер"),
                          500, localDay(2025, 3, 1).toUTC(), QStringLiteral("16")}));
    EXPECT_EQ(issues[1].detail, QStringLiteral("оплата без номера поручения, такой суммы в выписке нет"));
    EXPECT_DOUBLE_EQ(issues[1].amount, 700);
    EXPECT_EQ(issues[2].detail, QStringLiteral("поручения № 18 в выписке нет"));
    // An empty statement matches nothing, so five of the six stored payments are reported.
    EXPECT_TRUE(paymentsMissingInBank(data, {}).size() == 5);
}

TEST_F(ApplyTest, RunOverStatementFiles) {
    Counterparty& lutik = addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445"));
    addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1), 1500, data.counterparties[0].id);
    addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 2, 14), 1000, lutik.id);
    const QString statement = fixture("statement-utf8.txt");
    const QString missing = QStringLiteral("/nonexistent/выписка.txt");

    // The same statement in two encodings, a missing file and one of other accounts, read as one.
    const PaymentOutcome result = run(
        data, readStatements({statement, missing, fixture("foreign.txt"), fixture("statement-cp1251.txt")},
                             OwnDetails::of(data)));
    // Reading the same statement in two encodings must not double its documents. The missing file
    // adds one error and doesn't stop the others from being applied, and the foreign file beside
    // ours adds no error.
    EXPECT_EQ(result.paymentsAdded, 2);
    EXPECT_EQ(result.incomingCount, 3);
    EXPECT_EQ(result.paidNumbers, QStringList{QStringLiteral("15")});
    EXPECT_EQ(result.partialNumbers, QStringList{QStringLiteral("30")});
    EXPECT_TRUE(result.innMatchedNumbers.isEmpty());
    EXPECT_EQ(result.alreadyPaid, 0);
    EXPECT_EQ(result.newCounterparties, QStringList{QStringLiteral("ИП Петров Пётр Петрович — не клиент")});
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Не удалось прочитать файл: ") + missing});
    EXPECT_TRUE(data.invoices[0].payments == std::nullopt);
    // With no files the outcome equals a default one: no error and nothing counted.
    EXPECT_EQ(run(data, readStatements({}, OwnDetails::of(data))), PaymentOutcome{});
    // Only statements of other accounts: refused, nothing written.
    const PaymentOutcome foreign = run(data, readStatements({fixture("foreign.txt")}, OwnDetails::of(data)));
    EXPECT_EQ(foreign.errors, QStringList{BankError::foreignStatement().message});
    EXPECT_EQ(foreign.paymentsAdded, 0);
}

TEST(PaymentApply, InvoiceNumberOrder) {
    QStringList numbers{QStringLiteral("Б"),   QStringLiteral("10"),
                        QStringLiteral("А-1"), QStringLiteral("9"),
                        QStringLiteral("7"),   QStringLiteral("007"),
                        QStringLiteral("2"),   QStringLiteral("-3"),
                        QStringLiteral("+4"),  QStringLiteral("99999999999999999999"),
                        QStringLiteral("1 0")};
    sortInvoiceNumbers(numbers);
    // Numbers that parse as integers come first, by value, so +4 stands between 2 and 7. 007 and 7
    // are equal in value and fall back to text order. The twenty-digit number exceeds a 64-bit
    // integer, and "1 0" isn't an integer, so both sort as text after the real numbers, before the
    // Cyrillic ones.
    EXPECT_EQ(
        numbers,
        (QStringList{QStringLiteral("-3"), QStringLiteral("2"), QStringLiteral("+4"), QStringLiteral("007"),
                     QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("1 0"),
                     QStringLiteral("99999999999999999999"), QStringLiteral("А-1"), QStringLiteral("Б")}));
}

// Days are stored in UTC but matched by local calendar day. East of Greenwich a local midnight
// falls on the previous UTC date, so comparing UTC dates would mix up neighbouring days.
TEST(PaymentApply, MergeBankDaysReplacesTheSameCalendarDay) {
    auto day = [](int d, int hour, double end) {
        BankDay b;
        b.date = localDay(2025, 3, d, hour).toUTC();
        b.end = end;
        return b;
    };
    AppData data;
    // Empty input reports no change and leaves the stored list unset, rather than creating an
    // empty one.
    EXPECT_FALSE(mergeBankDays(data, {}));
    EXPECT_FALSE(data.bankDays);
    data.bankDays = QList<BankDay>{day(5, 0, 50), day(1, 0, 10), day(3, 0, 30)};
    // 3 March at 01:00 replaces 3 March at 00:00 with its new time and balance, and 2 March is
    // added. Three stored days and two new ones give four, sorted by date although the stored list
    // was not.
    EXPECT_TRUE(mergeBankDays(data, {day(3, 1, 33), day(2, 0, 20)}));
    ASSERT_EQ(data.bankDays->size(), 4);
    EXPECT_EQ(*data.bankDays, (QList<BankDay>{day(1, 0, 10), day(2, 0, 20), day(3, 1, 33), day(5, 0, 50)}));
}

TEST_F(ApplyTest, OrderNumberRepairFromTheStatement) {
    Invoice& invoice = data.invoices[0];
    invoice.payments = QList<Payment>{payment(500, localDay(2025, 3, 1), QStringLiteral("16")),
                                      payment(500, localDay(2025, 3, 1), QStringLiteral("20"))};
    // This row carries the number the issue already has, so it can't be the source of a
    // correction, even though its amount fits. Row 17 differs by 0.004, within the tolerance, and
    // is the one chosen.
    const PayRow same = invoiceRow(invoice, QStringLiteral("16"), QStringLiteral("02.03.2025"), 500);
    PayRow other = invoiceRow(invoice, QStringLiteral("17"), QStringLiteral("02.03.2025"), 500.004);
    other.doc.receivedStr = QStringLiteral("03.03.2025");
    const ReconIssue issue{QStringLiteral("1"), QString(), 500, invoice.payments->at(0).date,
                           QStringLiteral("16")};
    const QList<PayRow> rows{same, other};
    // The rows sit in a named list because the returned pointer is used until the end of the test.
    const PayRow* source = repairSource(issue, rows);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->doc.docNumber, QStringLiteral("17"));
    EXPECT_FALSE(repairSource(issue, {same}));

    const QUuid paymentId = invoice.payments->at(0).id;
    EXPECT_EQ(repairOrderNumber(data, issue, source->doc), data.invoices[0].id);
    const Payment& repaired = data.invoices[0].payments->at(0);
    // The payment is edited in place: its id and its amount of 500 stay, not the row's 500.004.
    // The number and both dates come from the bank document, the payment date from its received
    // date.
    EXPECT_EQ(repaired.id, paymentId);
    EXPECT_DOUBLE_EQ(repaired.amount, 500);
    EXPECT_EQ(repaired.orderNumber, QStringLiteral("17"));
    EXPECT_EQ(repaired.orderDate, localDay(2025, 3, 2));
    EXPECT_EQ(repaired.date, localDay(2025, 3, 3));
    EXPECT_EQ(repaired.note, QStringLiteral("банк-выписка (номер исправлен по выписке)"));
    // This payment has the same amount and date as the repaired one, so the order number is what
    // tells them apart.
    EXPECT_EQ(data.invoices[0].payments->at(1).orderNumber, QStringLiteral("20"));
    // The repair leaves the status alone, even though the two payments of 500 add up to the total
    // of 1000.
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Sent);

    EXPECT_FALSE(repairOrderNumber(data, issue, source->doc)); // the payment numbered 16 is gone now
    ReconIssue elsewhere = issue;
    elsewhere.invoiceNumber = QStringLiteral("нет такого");
    EXPECT_FALSE(repairOrderNumber(data, elsewhere, source->doc));
}
