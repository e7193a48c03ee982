/*
 * Checks how past prices are read from a customer's invoices: priceHistory gives one row per item
 * name, the most frequent first and cut to a limit, while lastPrice looks up the newest price for
 * one name. The invoices are built in memory, by default for one shared buyer, with dates that
 * differ in the day alone. Some lists are stored out of date order, so that a result taken from
 * list position would fail.
 */
#include "assistant/AIPriceHistory.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Random for each run, so another createUuid() inside a test stands for a different customer.
const QUuid buyer = QUuid::createUuid();

struct Line {
    const char16_t* name;
    double price;
};

// Passing std::nullopt as cp gives an invoice without a customer. The time is fixed at noon UTC,
// so day alone orders the invoices and the local time zone shifts nothing; day must be 1 to 31 for
// the date to be valid.
Invoice invoiceOn(int day, std::initializer_list<Line> lines, std::optional<QUuid> cp = buyer,
                  InvoiceStatus status = InvoiceStatus::Sent) {
    Invoice invoice;
    invoice.date = QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc());
    invoice.counterpartyId = cp;
    invoice.status = status;
    for (const Line& line : lines) {
        invoice.lines.append(
            makeInvoiceLine(QString::fromUtf16(line.name), QStringLiteral("шт"), 1, line.price));
    }
    return invoice;
}

} // namespace

// The three invoices fail for different reasons: prices of 0 and -5 do not count as prices, the
// second has no customer and the third belongs to someone else. lastPrice must agree with
// priceHistory, even for a name that matches exactly.
TEST(AIPriceHistoryTest, NothingWithoutPricedLinesOfTheCustomer) {
    const QList<Invoice> invoices{invoiceOn(1, {{u"Пакет", 0}, {u"Коробка", -5}}),
                                  invoiceOn(2, {{u"Пакет", 10}}, std::nullopt),
                                  invoiceOn(3, {{u"Пакет", 10}}, QUuid::createUuid())};
    EXPECT_TRUE(AIMatch::priceHistory(invoices, buyer, 40).isEmpty());
    EXPECT_EQ(AIMatch::lastPrice(invoices, buyer, QStringLiteral("Пакет")), std::nullopt);
    EXPECT_TRUE(AIMatch::priceHistory({}, buyer, 40).isEmpty());
}

// Both spellings have the normal form "пакет 105х190" and so share one row. The draft of day 5 is
// newer than the invoice of day 1 and supplies both the spelling and the price 13, so a draft
// counts like a sent invoice.
TEST(AIPriceHistoryTest, OneRowPerNormalFormWithTheNewestNameAndPrice) {
    // Stored newest first on purpose: the order comes from the dates.
    const QList<Invoice> invoices{invoiceOn(5, {{u"пакет  105х190.", 13}}, buyer, InvoiceStatus::Draft),
                                  invoiceOn(1, {{u"Пакет 105х190", 12}}), invoiceOn(3, {{u"!!!", 4}})};
    const QList<AIMatch::PriceRow> rows = AIMatch::priceHistory(invoices, buyer, 40);
    ASSERT_EQ(rows.size(), 1) << "a line whose normal form is empty is passed over";
    EXPECT_EQ(rows[0], (AIMatch::PriceRow{QStringLiteral("пакет  105х190."), 13}));
}

TEST(AIPriceHistoryTest, OrderedByCountAloneAndLimited) {
    QList<Invoice> invoices;
    for (int day = 1; day <= 5; ++day) {
        // The price equals the day, so the price in the row tells which invoice it was taken from.
        invoices.append(invoiceOn(day, {{u"Старый товар", 1.0 * day}}));
    }
    // Counted twice within one invoice.
    invoices.append(invoiceOn(20, {{u"Новый товар", 7}, {u"новый  товар", 8}}));
    // Five lines against two put the old item first, although the new one is dated later. Its
    // price is 5, from the newest of its days. The two spellings of the new item share one date,
    // and there the first line keeps its name and its price 7 against the later 8.
    const QList<AIMatch::PriceRow> rows = AIMatch::priceHistory(invoices, buyer, 40);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (AIMatch::PriceRow{QStringLiteral("Старый товар"), 5}));
    EXPECT_EQ(rows[1], (AIMatch::PriceRow{QStringLiteral("Новый товар"), 7}));

    Invoice many = invoiceOn(21, {});
    for (int i = 0; i < 45; ++i) {
        // Item i is on i + 1 lines, so the 5 least frequent are items 0 to 4.
        for (int copy = 0; copy <= i; ++copy) {
            many.lines.append(makeInvoiceLine(QStringLiteral("товар %1").arg(i), QStringLiteral("шт"), 1, 1));
        }
    }
    // The counts run from 45 lines for item 44 down to 1 for item 0, with no ties, so the order is
    // fully determined. The 40th row is item 5, with 6 lines.
    const QList<AIMatch::PriceRow> limited = AIMatch::priceHistory({many}, buyer, 40);
    ASSERT_EQ(limited.size(), 40);
    EXPECT_EQ(limited.first().name, QStringLiteral("товар 44"));
    EXPECT_EQ(limited.last().name, QStringLiteral("товар 5"));
}

// Among the lines that hit, the newest date decides, not the closeness of the name. "пакет" hits
// prices 3 on day 1, 11 on day 2 and 5 on day 4, so the answer is 5. "Пакет 105х190 прозрачный"
// contains both "пакет" (3, day 1) and "Пакет 105х190" (11, day 2), which gives 11.
TEST(AIPriceHistoryTest, LastPriceTakesTheNewestHitOfEqualityOrContainment) {
    const QList<Invoice> invoices{invoiceOn(1, {{u"пакет", 3}}),
                                  invoiceOn(2, {{u"Пакет майка 30х60", 0}, {u"Пакет 105х190", 11}}),
                                  invoiceOn(9, {{u"Пакет майка 30х60", 0}, {u"Коробка", 40}}),
                                  invoiceOn(4, {{u"Пакет майка 30х60", 5}})};
    struct Case {
        QString item;
        std::optional<double> price;
    };
    const Case cases[] = {
        // The newest priced hit wins over the older exact name; the zero-priced lines are skipped.
        {QStringLiteral("пакет"), 5},
        {QStringLiteral("Пакет 105х190 прозрачный"), 11},
        {QStringLiteral("ПАКЕТ, майка 30х60"), 5},
        {QStringLiteral("коробка"), 40},
        {QStringLiteral("скотч"), std::nullopt},
        {QStringLiteral(" . "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        EXPECT_EQ(AIMatch::lastPrice(invoices, buyer, c.item), c.price);
    }
}
