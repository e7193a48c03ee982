/*
 * Checks the two summary strings of the invoice editor, the totals line and the payment line,
 * against exact Russian text. The cases build their invoices in memory through invoiceOf, without
 * a store or a window, and pass them to the formatting functions. The payment cases also compare
 * the tone with Invoice::isPaidInFull, which ties the wording to the model's own rule.
 */
#include "app/invoices/InvoiceEditorTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace InvoiceEditorTexts;

// A price of 0 gives an invoice with no lines, hence a total of zero. The quantity is 1, so the
// price is also the sum of the line.
Invoice invoiceOf(double price, VatRate rate, const QList<double>& payments = {}) {
    Invoice invoice;
    invoice.vatRate = rate;
    if (price != 0) {
        invoice.lines.append(makeInvoiceLine(QStringLiteral("Пакет"), QStringLiteral("шт"), 1, price));
    }
    if (!payments.isEmpty()) {
        QList<Payment> list;
        for (double amount : payments) {
            Payment payment;
            payment.amount = amount;
            list.append(payment);
        }
        invoice.payments = list;
    }
    return invoice;
}

TEST(InvoiceEditorTextsTest, TotalsLineSumsTheLinesAndNamesVatOnlyForRatesThatChargeIt) {
    struct Case {
        VatRate rate;
        const char* line;
    };
    // Rates charged on top raise the amount due: 3200 × 0.20 = 640, so 3840. Included rates are
    // taken out of it and leave it alone: 3200 × 20 / 120 = 533.33, still 3200 due.
    const Case cases[] = {
        {VatRate::None, "Итого: 3 200,00 ₽   К оплате: 3 200,00 ₽"},
        {VatRate::Zero, "Итого: 3 200,00 ₽   К оплате: 3 200,00 ₽"},
        {VatRate::R10, "Итого: 3 200,00 ₽   НДС: 320,00 ₽   К оплате: 3 520,00 ₽"},
        {VatRate::R20, "Итого: 3 200,00 ₽   НДС: 640,00 ₽   К оплате: 3 840,00 ₽"},
        {VatRate::R22, "Итого: 3 200,00 ₽   НДС: 704,00 ₽   К оплате: 3 904,00 ₽"},
        // «Итого» is the sum of the lines above it, not the amount without the included VAT.
        {VatRate::Inside10, "Итого: 3 200,00 ₽   В том числе НДС 10%: 290,91 ₽   К оплате: 3 200,00 ₽"},
        {VatRate::Inside20, "Итого: 3 200,00 ₽   В том числе НДС 20%: 533,33 ₽   К оплате: 3 200,00 ₽"},
        {VatRate::Inside22, "Итого: 3 200,00 ₽   В том числе НДС 22%: 577,05 ₽   К оплате: 3 200,00 ₽"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.rate).toStdString());
        EXPECT_EQ(totals(invoiceOf(3200, c.rate), Currency::Rub), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(totals(invoiceOf(100, VatRate::R20), Currency::Kzt),
              QStringLiteral("Итого: 100,00 ₸   НДС: 20,00 ₸   К оплате: 120,00 ₸"));
}

// The line says "paid in full" exactly when the store counts the invoice as paid in full.
TEST(InvoiceEditorTextsTest, PaymentLineAgreesWithPaidInFull) {
    struct Case {
        const char* name;
        double price;
        QList<double> payments;
        QString text;
        PaymentTone tone;
    };
    // 99.996 is 0.004 short and counts as paid; 99.99 is a whole kopeck short and does not. With a
    // total of zero, a payment of 5 still gives Partial, and the remainder reads 0,00 instead of
    // going negative.
    const Case cases[] = {
        {"no payments", 100, {}, QStringLiteral("Оплат нет — ожидается 100,00 ₽"), PaymentTone::Waiting},
        {"paid", 100, {60, 40}, QStringLiteral("Оплачено полностью: 100,00 ₽"), PaymentTone::Paid},
        {"within half a kopeck", 100, {99.996}, QStringLiteral("Оплачено полностью: 100,00 ₽"),
         PaymentTone::Paid},
        {"a kopeck short", 100, {99.99},
         QStringLiteral("Оплачено 99,99 из 100,00 ₽ — осталось 0,01 ₽"), PaymentTone::Partial},
        {"overpaid", 100, {150}, QStringLiteral("Оплачено полностью: 150,00 ₽"), PaymentTone::Paid},
        {"total of zero with a payment", 0, {5},
         QStringLiteral("Оплачено 5,00 из 0,00 ₽ — осталось 0,00 ₽"), PaymentTone::Partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invoice invoice = invoiceOf(c.price, VatRate::None, c.payments);
        const PaymentLine line = payments(invoice, Currency::Rub);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.tone, c.tone);
        if (!c.payments.isEmpty()) {
            EXPECT_EQ(line.tone == PaymentTone::Paid, invoice.isPaidInFull());
        }
    }
}

} // namespace
