/*
 * Checks how typed payment amounts and dates are parsed, and how an invoice's status, summary text
 * and rest due follow from its payments. The cases sit in tables, and a trace names the failing
 * row. The status and summary tests build their invoice through one helper, whose single line of
 * quantity 1 makes the total equal to the given price. The parsing tests expect an empty optional
 * for refused text, so a refusal stays distinct from a typed zero.
 */
#include "bank/InvoicePayments.h"
#include "model/TextDecoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

Invoice invoiceOf(double price, InvoiceStatus status, const QList<double>& amounts) {
    Invoice invoice;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Пакет"), QStringLiteral("шт"), 1, price)};
    invoice.status = status;
    // With no amounts the payments field stays as a new invoice has it, rather than being set to
    // an empty list.
    if (!amounts.isEmpty()) {
        QList<Payment> payments;
        for (double amount : amounts) {
            Payment payment;
            payment.amount = amount;
            payments.append(payment);
        }
        invoice.payments = payments;
    }
    return invoice;
}

} // namespace

TEST(InvoicePaymentsTest, TypedAmountsReadStrictly) {
    struct Case {
        QString text;
        std::optional<double> amount;
    };
    // Plain, no-break and narrow no-break spaces may group digits, and a comma or a dot may mark
    // decimals, but 12.000,50 holds both and is refused. 1e999 is beyond the range of a double. A
    // trailing tab and Arabic-Indic digits are refused too.
    const Case cases[] = {
        {QStringLiteral("1 234,50"), 1234.5},
        {QStringLiteral("1\u00A0234,50"), 1234.5},
        {QStringLiteral("1\u202F234,50"), 1234.5},
        {QStringLiteral("12000.5"), 12000.5},
        {QStringLiteral("-5"), -5.0},
        {QStringLiteral("0"), 0.0},
        {QStringLiteral(",5"), 0.5},
        {QStringLiteral("12.000,50"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
        {QStringLiteral("-infinity"), std::nullopt},
        {QStringLiteral("1e999"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("12\t"), std::nullopt},
        {QStringLiteral("12 руб"), std::nullopt},
        {QStringLiteral("١٢"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Zero and negative amounts come back as values, so a caller that wants a positive payment
        // has to check for that itself.
        EXPECT_EQ(InvoicePayments::readTypedAmount(c.text), c.amount);
    }
}

TEST(InvoicePaymentsTest, TypedDatesAreRealDays) {
    struct Case {
        QString text;
        std::optional<QDate> date;
    };
    // Day and month may lack a leading zero, but a two-digit year is refused. 29 February passes
    // in the leap year 2024 and fails in 2025 instead of rolling over to 1 March.
    const Case cases[] = {
        {QStringLiteral("05.03.2025"), QDate(2025, 3, 5)},
        {QStringLiteral("5.3.2025"), QDate(2025, 3, 5)},
        {QStringLiteral("29.02.2024"), QDate(2024, 2, 29)},
        {QStringLiteral("29.02.2025"), std::nullopt},
        {QStringLiteral("32.01.2025"), std::nullopt},
        {QStringLiteral("2025-03-05"), std::nullopt},
        {QStringLiteral("вчера"), std::nullopt},
        {QStringLiteral("05.03.25"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(InvoicePayments::readTypedDate(c.text), c.date);
    }
}

TEST(InvoicePaymentsTest, StatusFollowsThePayments) {
    using S = InvoiceStatus;
    struct Case {
        const char* name;
        double total;
        S before;
        QList<double> payments;
        S after;
    };
    // 600 + 599.99 leaves 0.01 and stays partly paid, while 1199.996 leaves 0.004, under half a
    // kopeck, and counts as paid. A total of 0 is not closed by a payment of 10. Without payments
    // the earlier status matters: partly paid returns to Sent, while Paid and Draft stay.
    const Case cases[] = {
        {"two halves pay in full", 1200, S::Sent, {600, 600}, S::Paid},
        {"a kopeck short is partly paid", 1200, S::Sent, {600, 599.99}, S::PartiallyPaid},
        {"within half a kopeck is paid", 1200, S::Sent, {1199.996}, S::Paid},
        {"a first payment on a draft", 1200, S::Draft, {100}, S::PartiallyPaid},
        {"a draft paid at once", 1200, S::Draft, {1200}, S::Paid},
        {"a paid invoice short again", 1200, S::Paid, {600}, S::PartiallyPaid},
        {"total 0 with a payment", 0, S::Sent, {10}, S::PartiallyPaid},
        {"no payments: partly paid goes back to issued", 1200, S::PartiallyPaid, {}, S::Sent},
        {"no payments: paid stays paid", 1200, S::Paid, {}, S::Paid},
        {"no payments: draft stays draft", 1200, S::Draft, {}, S::Draft},
        {"under half a kopeck is no payment", 1200, S::PartiallyPaid, {0.004}, S::Sent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvoicePayments::statusFromPayments(invoiceOf(c.total, c.before, c.payments)), c.after);
    }
}

TEST(InvoicePaymentsTest, SummaryAndRestDue) {
    struct Case {
        QList<double> payments;
        Currency currency;
        QString summary;
        QString amountField;
    };
    // An overpayment of 1500 against 1200 leaves a rest of 0,00, not -300,00. The field text has
    // no digit grouping and no currency sign, unlike the summary.
    const Case cases[] = {
        {{},
         Currency::Rub,
         QStringLiteral("Оплат нет — ожидается 1 200,00 ₽"),
         QStringLiteral("1200,00")},
        {{600, 599.99},
         Currency::Rub,
         QStringLiteral("Оплачено 1 199,99 ₽ из 1 200,00 ₽, осталось 0,01 ₽"),
         QStringLiteral("0,01")},
        {{600, 600},
         Currency::Kzt,
         QStringLiteral("Оплачено полностью: 1 200,00 ₸ из 1 200,00 ₸"),
         QStringLiteral("0,00")},
        {{1500},
         Currency::Rub,
         QStringLiteral("Оплачено полностью: 1 500,00 ₽ из 1 200,00 ₽"),
         QStringLiteral("0,00")},
    };
    for (const Case& c : cases) {
        const Invoice invoice = invoiceOf(1200, InvoiceStatus::Sent, c.payments);
        SCOPED_TRACE(c.summary.toStdString());
        EXPECT_EQ(InvoicePayments::summary(invoice, c.currency), c.summary);
        EXPECT_EQ(InvoicePayments::amountFieldText(InvoicePayments::restDue(invoice)), c.amountField);
    }
}

TEST(InvoicePaymentsTest, TrimsOnlySpacesAndTabs) {
    EXPECT_EQ(TextDecoding::trimSpacesAndTabs(QStringLiteral(" \t12 \t")), QStringLiteral("12"));
    // Line breaks at the ends must survive here; QString::trimmed would remove them.
    EXPECT_EQ(TextDecoding::trimSpacesAndTabs(QStringLiteral("\n12\n")), QStringLiteral("\n12\n"));
    EXPECT_EQ(TextDecoding::trimSpacesAndTabs(QStringLiteral("   ")), QString());
}
