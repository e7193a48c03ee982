/*
 * Pins down the money rules of invoices: rounding to kopecks, subtotal, VAT and total for each
 * kind of rate, the paid sum, and the range in which kopecks fit a 64-bit integer. It also covers
 * what is built on them or on the invoice's dates: whole days overdue, and the basis text that
 * names either a payment order or the invoice. Most tests are tables of cases run through one
 * loop, with SCOPED_TRACE naming the case that failed.
 */
#include "model/Invoice.h"
#include "model/Money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

InvoiceLine line(double qty, double price) {
    InvoiceLine l;
    l.qty = qty;
    l.price = price;
    return l;
}

// The lines are taken by value and moved in, so a caller can pass a braced list or keep its own
// copy.
Invoice invoiceOf(VatRate rate, QList<InvoiceLine> lines) {
    Invoice invoice;
    invoice.vatRate = rate;
    invoice.lines = std::move(lines);
    return invoice;
}

Payment payment(double amount) {
    Payment p;
    p.amount = amount;
    return p;
}

} // namespace

TEST(Money, RoundsKopecksHalfAwayFromZeroOnTheDoubleValue) {
    struct Case {
        double value;
        double expected;
    };
    // Halves go away from zero on both sides: 0.125 becomes 0.13 and -0.125 becomes -0.13. What
    // counts is the double after scaling, not the decimal as written, so 1.005 goes down while
    // 2.675 goes up.
    const Case cases[] = {
        {0.005, 0.01},
        {-0.005, -0.01},
        {0.125, 0.13},
        {-0.125, -0.13},
        {1.005, 1.00}, // 1.005 * 100 is 100.49999999999999
        {2.675, 2.68},
        {1e9 + 0.005, 1e9 + 0.01},
        {0.0, 0.0},
        {-2.675, -2.68},
        {833.3249999999999, 833.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(roundKopecks(c.value), c.expected);
    }
}

TEST(Money, InvoiceAmountsFollowTheRateRules) {
    struct Case {
        const char* name;
        VatRate rate;
        QList<InvoiceLine> lines;
        double subtotal, vat, total;
    };
    // Each line is rounded before summing, so two lines of 0.005 give 0.02, not 0.01. An included
    // rate is taken out of the price: 100 at 20% inside is 100 × 20 / 120 = 16.67 VAT and 83.33
    // net. A rate on top adds to it: 99.99 at 22% gives 21.9978, rounded to 22.00, and a total of
    // 121.99.
    const Case cases[] = {
        {"lines rounded before summing", VatRate::None, {line(1, 0.005), line(1, 0.005)}, 0.02, 0, 0.02},
        {"2.5 x 333.33 at 20%", VatRate::R20, {line(2.5, 333.33)}, 833.33, 166.67, 1000.00},
        {"0.1 + 0.2 without VAT", VatRate::None, {line(1, 0.1), line(1, 0.2)}, 0.30000000000000004, 0, 0.3},
        {"0.1 + 0.2 at 10%", VatRate::R10, {line(1, 0.1), line(1, 0.2)}, 0.30000000000000004, 0.03, 0.33},
        {"100 included 20%", VatRate::Inside20, {line(1, 100)}, 83.33, 16.67, 100.00},
        {"100 at 20%", VatRate::R20, {line(1, 100)}, 100, 20, 120},
        {"1000 included 22%", VatRate::Inside22, {line(1, 1000)}, 819.67, 180.33, 1000},
        {"99.99 at 22%", VatRate::R22, {line(1, 99.99)}, 99.99, 22.00, 121.99},
        {"0.35 at 10%: the net plus the rounded VAT", VatRate::R10, {line(1, 0.35)}, 0.35, 0.03, 0.38},
        {"zero rate", VatRate::Zero, {line(3, 10)}, 30, 0, 30},
        {"110 included 10%", VatRate::Inside10, {line(1, 110)}, 100, 10, 110},
        {"no lines", VatRate::Inside10, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invoice invoice = invoiceOf(c.rate, c.lines);
        // Compared exactly, because the sum of the rounded lines is not rounded again: 0.1 + 0.2
        // must stay 0.30000000000000004. VAT and total below are compared with a small tolerance.
        EXPECT_EQ(invoice.subtotal(), c.subtotal);
        EXPECT_DOUBLE_EQ(invoice.vatAmount(), c.vat);
        EXPECT_DOUBLE_EQ(invoice.total(), c.total);
    }
}

TEST(Money, PaidSumIsRoundedSumOfPayments) {
    Invoice invoice;
    // An invoice whose payments were never set counts as having received nothing.
    EXPECT_EQ(invoice.paidSum(), 0.0);
    invoice.payments = QList<Payment>{payment(0.1), payment(0.2)};
    EXPECT_DOUBLE_EQ(invoice.paidSum(), 0.3);
}

// Fixes the current moment, so the results do not depend on the day the tests run.
class OverdueDays : public ::testing::Test {
protected:
    Invoice sentInvoice(double paid) const {
        Invoice invoice = invoiceOf(VatRate::None, {line(1, 100)});
        invoice.status = InvoiceStatus::Sent;
        // Ten days old: with the default term of 5 days passed by the tests, it fell due five days
        // ago.
        invoice.date = now.addDays(-10);
        // With zero the payments stay unset instead of holding a payment of 0.
        if (paid > 0) {
            invoice.payments = QList<Payment>{payment(paid)};
        }
        return invoice;
    }
    const QDateTime now = QDateTime(QDate(2025, 3, 20), QTime(12, 0), Qt::LocalTime);
};

TEST_F(OverdueDays, CountsWholeDaysAfterTheDueMoment) {
    EXPECT_EQ(sentInvoice(0).overdueDays(now, 5), 5);
    // One kopeck short still leaves the invoice overdue, by the same number of days.
    EXPECT_EQ(sentInvoice(99.99).overdueDays(now, 5), 5);
}

TEST_F(OverdueDays, AbsentWhenNotDue) {
    Invoice draft = sentInvoice(0);
    draft.status = InvoiceStatus::Draft;
    EXPECT_EQ(draft.overdueDays(now, 5), std::nullopt);
    // 0.004 is missing, less than half a kopeck, so the invoice counts as settled whatever its
    // status says.
    EXPECT_EQ(sentInvoice(99.996).overdueDays(now, 5), std::nullopt) << "paid within half a kopeck";

    Invoice zeroTerm = sentInvoice(0);
    // A term of 0 means no due date. Were it treated as unset, the default of 5 would apply and
    // the result would be 5.
    zeroTerm.paymentTermsDays = 0;
    EXPECT_EQ(zeroTerm.overdueDays(now, 5), std::nullopt) << "own term wins even when 0";

    Invoice empty = sentInvoice(0);
    // Without lines the total is 0, so nothing is owed.
    empty.lines.clear();
    EXPECT_EQ(empty.overdueDays(now, 5), std::nullopt);
}

TEST_F(OverdueDays, EdgeOfTheDueMoment) {
    Invoice invoice = sentInvoice(0);
    invoice.date = now.addDays(-5).addSecs(-3600);
    // Callers must tell 0 from no value: 0 means overdue for less than a whole day, while no value
    // means not overdue at all. The due moment itself is not yet overdue.
    EXPECT_EQ(invoice.overdueDays(now, 5), 0) << "due an hour ago";
    invoice.date = now.addDays(-5);
    EXPECT_EQ(invoice.overdueDays(now, 5), std::nullopt) << "due exactly now";
}

// A bank import sets the order number on an invoice's first payment, so a partly paid invoice may
// carry one: only a paid invoice names it.
TEST(Torg12AutoBasis, OnlyAPaidInvoiceNamesItsPaymentOrder) {
    const QString invoiceText = QStringLiteral("счёт № 15 от 5.03.2025");
    const QString orderText = QStringLiteral("платежное поручение № 123 от 7.03.2025");
    struct Order {
        const char* name;
        std::optional<QString> number;
    };
    // An empty number and an absent one are separate cases, since the optional holds a value in
    // the first; both must lead to the invoice text.
    const Order orders[] = {{"order number", QStringLiteral("123")},
                            {"empty order number", QString()},
                            {"no order number", std::nullopt}};
    for (InvoiceStatus status :
         {InvoiceStatus::Draft, InvoiceStatus::Sent, InvoiceStatus::PartiallyPaid, InvoiceStatus::Paid}) {
        for (const Order& order : orders) {
            SCOPED_TRACE(toText(status).toStdString() + ", " + order.name);
            Invoice invoice;
            invoice.number = QStringLiteral("15");
            invoice.date = QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime);
            invoice.status = status;
            invoice.paidOrderNumber = order.number;
            // The order date is set in every case, so a date alone must not bring the payment
            // order into the text.
            invoice.paidOrderDate = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::LocalTime);
            // Of the twelve combinations only one names the order: paid, with a number that is not
            // empty.
            const bool names = status == InvoiceStatus::Paid && order.number && !order.number->isEmpty();
            EXPECT_EQ(invoice.torg12AutoBasis(), names ? orderText : invoiceText);
        }
    }
}

TEST(Torg12AutoBasis, QuotesThePaymentOrderOfAPaidInvoiceElseTheInvoice) {
    Invoice invoice;
    invoice.number = QStringLiteral("15");
    invoice.date = QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime);
    invoice.status = InvoiceStatus::Sent;
    EXPECT_EQ(invoice.torg12AutoBasis(), QStringLiteral("счёт № 15 от 5.03.2025"));

    invoice.status = InvoiceStatus::Paid;
    invoice.paidOrderNumber = QStringLiteral("123");
    // Half past midnight: a conversion to UTC in a zone ahead of it would print the 6th.
    invoice.paidOrderDate = QDateTime(QDate(2025, 3, 7), QTime(0, 30), Qt::LocalTime);
    EXPECT_EQ(invoice.torg12AutoBasis(), QStringLiteral("платежное поручение № 123 от 7.03.2025"));

    // Without a date the text ends after the number, with no dangling \"от\".
    invoice.paidOrderDate.reset();
    EXPECT_EQ(invoice.torg12AutoBasis(), QStringLiteral("платежное поручение № 123"));

    // The invoice is still paid, but an empty number cannot identify an order, so the text falls
    // back to the invoice.
    invoice.paidOrderNumber = QString();
    EXPECT_EQ(invoice.torg12AutoBasis(), QStringLiteral("счёт № 15 от 5.03.2025"));

    // Stored dates are UTC: the basis names the local day (1:00 in Moscow is the day before in UTC).
    invoice.date = QDateTime(QDate(2025, 3, 5), QTime(1, 0), Qt::LocalTime).toUTC();
    EXPECT_EQ(invoice.torg12AutoBasis(), QStringLiteral("счёт № 15 от 5.03.2025"));
}

// Data files key a waybill line's extras by the line id in upper case, without braces.
TEST(Torg12LineKey, IsTheLineIdInUpperCaseWithoutBraces) {
    EXPECT_EQ(lineKey(QUuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"))),
              QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
}

TEST(Money, TheKopeckRangeIsWhereKopecksFitASigned64BitInteger) {
    // About 9.22e16. Kopecks at or above 2^63 cannot be converted to a signed 64-bit integer, and
    // in C++ such a conversion from double is undefined.
    const double edge = 0x1p63 / 100; // 100 × this rounds to 2^63 itself
    struct Case {
        double value;
        bool within;
    };
    // The limit is symmetric and exclusive: -edge is refused too, although -2^63 itself would fit.
    // The nearest double below the edge is accepted; infinities and NaN are not.
    const Case cases[] = {
        {0.0, true},
        {-2.5, true},
        {9.2e16, true},
        {-9.2e16, true},
        {std::nextafter(edge, 0.0), true},
        {edge, false},
        {-edge, false},
        {9.3e16, false},
        {1e308, false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(isWithinKopeckRange(c.value), c.within);
    }

    struct LineCase {
        double qty;
        double price;
        bool within;
    };
    // Quantity, price and amount must each be in range. 1e200 × 1e-200 is refused although the
    // product is about 1, and 0 × infinity because the price is not finite.
    const LineCase lines[] = {
        {2, 50, true},          {1, 9.2e16, true},     {1e9, 9.2e7, true},
        {1e9, 1e9, false}, // each fits, the amount does not
        {1e200, 1e-200, false}, {1e308, 1e308, false}, {0, std::numeric_limits<double>::infinity(), false},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(std::to_string(c.qty) + " × " + std::to_string(c.price));
        EXPECT_EQ(isLineWithinKopeckRange(c.qty, c.price), c.within);
    }
}
