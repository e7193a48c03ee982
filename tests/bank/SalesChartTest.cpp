/*
 * Checks the sales chart's calculations without drawing anything: which invoices become points,
 * how amounts and dates are written, and where points and labels land. Most tests build points by
 * hand through a helper, while one starts from invoices in an AppData store. Layout is a two-way
 * call: it fills the Layout object and also writes coordinates into the points passed to it, so
 * tests that read positions or hit points must lay them out first. Expected texts are compared
 * exactly, including separators and currency signs.
 */
#include "bank/SalesChart.h"

#include <gtest/gtest.h>

namespace {

// Noon keeps the point well inside its day. Paid defaults to 0, so a test about geometry gets a
// wholly unpaid invoice unless it says otherwise.
SalesChart::Point pointOn(const QDate& day, double total, double paid = 0) {
    SalesChart::Point point;
    point.invId = QUuid::createUuid();
    point.date = QDateTime(day, QTime(12, 0));
    point.total = total;
    point.paid = paid;
    return point;
}

} // namespace

TEST(SalesChartTest, ShortAmounts) {
    struct Case {
        double value;
        QString text;
    };
    // Kopecks are dropped only for a whole value, decided before rounding: 0 gives "0", but 0.004
    // is not whole and gives "0,00".
    for (const Case& c :
         {Case{50000, QStringLiteral("50 000")}, Case{1234.5, QStringLiteral("1 234,50")},
          Case{0, QStringLiteral("0")}, Case{0.004, QStringLiteral("0,00")},
          Case{1500000, QStringLiteral("1 500 000")}, Case{-250.25, QStringLiteral("-250,25")}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SalesChart::fmtShort(c.value), c.text);
    }
}

TEST(SalesChartTest, PointsAndInfoLines) {
    AppData data;
    Counterparty cp;
    cp.name = QStringLiteral("Ромашка");
    data.counterparties = {cp};
    auto add = [&](const QString& number, InvoiceStatus status, double price, QDate day, double paid,
                   std::optional<QUuid> cpId) {
        Invoice invoice;
        invoice.number = number;
        invoice.status = status;
        invoice.date = QDateTime(day, QTime(10, 0));
        invoice.counterpartyId = cpId;
        invoice.lines = {makeInvoiceLine(QStringLiteral("x"), QStringLiteral("шт"), 1, price)};
        // A zero payment leaves the invoice's payments untouched instead of storing a payment of
        // 0.
        if (paid > 0) {
            Payment payment;
            payment.amount = paid;
            invoice.payments = QList<Payment>{payment};
        }
        data.invoices.append(invoice);
    };
    // Added out of date order on purpose: number 3 of 2 March comes before the invoices of 1
    // March, so the expected order below proves that points are sorted by date.
    add(QStringLiteral("3"), InvoiceStatus::Sent, 100, QDate(2025, 3, 2), 120, cp.id);
    add(QStringLiteral("1"), InvoiceStatus::Draft, 100, QDate(2025, 3, 1), 0, cp.id);
    add(QStringLiteral("0"), InvoiceStatus::Sent, 0, QDate(2025, 3, 1), 0, cp.id);
    // The random id matches no counterparty in the store, which must read the same as having none.
    add(QStringLiteral("2"), InvoiceStatus::Paid, 50.01, QDate(2025, 3, 1), 50, QUuid::createUuid());
    add(QStringLiteral("4"), InvoiceStatus::PartiallyPaid, 10, QDate(2025, 3, 2), 9.996, std::nullopt);

    const QList<SalesChart::Point> points = SalesChart::points(data);
    QStringList numbers;
    for (const SalesChart::Point& p : points) {
        numbers.append(p.number);
    }
    // The draft "1" and the zero-sum "0" give no point. Numbers 3 and 4 carry the same date and
    // time and stay in the order they were added.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(points.at(0).cpName, QStringLiteral("без контрагента"));
    // An overpayment does not cover other invoices' debts. Issued is 100 + 50.01 + 10 = 160.01;
    // received counts 100 of the 120 paid on number 3, 50 on number 2, and 9.996 rounded to 10 on
    // number 4, which makes 160. Only number 2 still awaits 0.01.
    EXPECT_EQ(SalesChart::summary(points, Currency::Kzt),
              QStringLiteral("Счетов: 3 · выставлено 160,01 ₸ · получено 160 ₸ · ожидает 0,01 ₸"));
    // A single point, unlike the summary, shows the full 120 received, and an overpaid invoice has
    // no awaited part.
    EXPECT_EQ(
        SalesChart::pointInfo(points.at(1), Currency::Rub),
        QStringLiteral(
            "№3 от 02.03.2025 · Ромашка — итого 100 ₽ · получено 120 ₽"));
    EXPECT_EQ(SalesChart::pointInfo(points.at(0), Currency::Rub),
              QStringLiteral("№2 от 01.03.2025 · без контрагента — итого 50,01 ₽ · получено 50 ₽ "
                             "· "
                             "ожидает 0,01 ₽"));
    // 0.004 outstanding after rounding: nothing awaited.
    EXPECT_EQ(SalesChart::pointInfo(points.at(2), Currency::Rub).contains(QStringLiteral("ожидает")), false);
    EXPECT_EQ(SalesChart::summary({}, Currency::Rub),
              QStringLiteral("Пока нет ни одного выставленного счёта"));
}

TEST(SalesChartTest, AmountScaleAndGrid) {
    struct Case {
        double largest;
        double niceMax;
        double step;
    };
    // The top of the scale is the largest amount rounded up to a multiple of 50 000, and an exact
    // multiple stays as it is: 120 000 gives 150 000, 100 000 stays. The grid step is still 50 000
    // at a top of 600 000, which makes 12 steps, and is 100 000 at 700 000, which makes 7.
    for (const Case& c : {Case{40000, 50000, 50000}, Case{100000, 100000, 50000}, Case{120000, 150000, 50000},
                          Case{600000, 600000, 50000}, Case{700000, 700000, 100000}}) {
        SCOPED_TRACE(c.largest);
        QList<SalesChart::Point> points{pointOn(QDate(2025, 1, 10), c.largest)};
        SalesChart::Layout layout;
        SalesChart::layOut(points, layout, QSizeF(800, 400));
        EXPECT_EQ(layout.niceMax, c.niceMax);
        EXPECT_EQ(SalesChart::gridStep(layout.niceMax), c.step);
    }
}

TEST(SalesChartTest, SinglePointRangeAndTooSmallViews) {
    QList<SalesChart::Point> points{pointOn(QDate(2025, 1, 10), 1000)};
    SalesChart::Layout layout;
    SalesChart::layOut(points, layout, QSizeF(800, 400));
    const double at = static_cast<double>(points.first().date.toSecsSinceEpoch());
    const double monthStart =
        static_cast<double>(QDateTime(QDate(2025, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
    // A lone point has no span of its own, so 30 days stand in, and 4% of that is a margin of 1.2
    // days. On the left the earlier bound wins: the margin reaches back to 9 January, but two days
    // before the month's start is 30 December. On the right the margin alone applies, ending on 11
    // January at 16:48.
    EXPECT_DOUBLE_EQ(layout.scale0, std::min(at - 0.04 * 30 * 86400, monthStart - 2 * 86400));
    EXPECT_DOUBLE_EQ(layout.scale1, at + 0.04 * 30 * 86400);
    EXPECT_TRUE(layout.showNumbers);
    // Each size falls one pixel short in one dimension only, so both limits are tested apart; 125
    // by 89 below is the smallest size that can be drawn.
    for (const QSizeF size : {QSizeF(124, 400), QSizeF(800, 88)}) {
        SalesChart::Layout small;
        SalesChart::layOut(points, small, size);
        EXPECT_FALSE(small.drawable());
    }
    SalesChart::Layout fits;
    SalesChart::layOut(points, fits, QSizeF(125, 89));
    EXPECT_TRUE(fits.drawable());
}

TEST(SalesChartTest, NumbersOnlyWithRoomAndUnder61Points) {
    QList<SalesChart::Point> many;
    for (int i = 0; i < 61; ++i) {
        many.append(pointOn(QDate(2025, 1, 1), 100));
    }
    SalesChart::Layout layout;
    // The view and the dates are the same in both halves of the test, so the one removed point
    // alone switches the numbers on.
    SalesChart::layOut(many, layout, QSizeF(3000, 400));
    EXPECT_FALSE(layout.showNumbers);
    many.removeLast();
    SalesChart::Layout sixty;
    SalesChart::layOut(many, sixty, QSizeF(3000, 400));
    EXPECT_TRUE(sixty.showNumbers);
}

TEST(SalesChartTest, DateTicks) {
    auto labels = [](const QList<SalesChart::Point>& points) {
        QStringList out;
        for (const SalesChart::XTick& tick : SalesChart::xTicks(points)) {
            out.append(tick.label);
        }
        return out;
    };
    const QDate start(2025, 11, 10);
    EXPECT_EQ(labels({pointOn(start, 1), pointOn(start.addDays(70), 1)}).first(), QStringLiteral("10.11"));
    // Weekly ticks over 70 days, both ends included: 70 / 7 + 1 = 11.
    EXPECT_EQ(labels({pointOn(start, 1), pointOn(start.addDays(70), 1)}).size(), 11);
    // One day more, 71, switches from day labels to month names.
    EXPECT_EQ(labels({pointOn(start, 1), pointOn(start.addDays(71), 1)}).first(), QStringLiteral("нояб"));
    // The year is written only on the January that follows a year change; the range below starts
    // in January and shows no year.
    EXPECT_EQ(labels({pointOn(start, 1), pointOn(QDate(2026, 2, 3), 1)}),
              (QStringList{QStringLiteral("нояб"), QStringLiteral("дек"), QStringLiteral("янв 2026"),
                           QStringLiteral("фев")}));
    EXPECT_EQ(labels({pointOn(QDate(2025, 1, 5), 1), pointOn(QDate(2025, 5, 3), 1)}),
              (QStringList{QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("март"),
                           QStringLiteral("апр"), QStringLiteral("май")}));
}

TEST(SalesChartTest, HitTestTakesTheNearestInXWithin12) {
    // The first two points share a date and therefore an x, so a hit there must settle a tie: the
    // lower index wins.
    QList<SalesChart::Point> points{pointOn(QDate(2025, 1, 10), 100), pointOn(QDate(2025, 1, 10), 200),
                                    pointOn(QDate(2025, 2, 10), 300)};
    SalesChart::Layout layout;
    SalesChart::layOut(points, layout, QSizeF(800, 400));
    const double x = points.at(0).x;
    const double y = layout.plot.center().y();
    struct Case {
        QPointF at;
        std::optional<qsizetype> hit;
    };
    // The reach is 12 pixels sideways, with 12 itself included, and 6 pixels above and below the
    // plot. Height inside the plot does not matter, since the pointer sits at the plot's middle
    // rather than on the points.
    for (const Case& c : {Case{{x, y}, 0}, Case{{x + 12, y}, 0}, Case{{x - 12.5, y}, std::nullopt},
                          Case{{x, layout.plot.top() - 6}, 0}, Case{{x, layout.plot.top() - 7}, std::nullopt},
                          Case{{x, layout.plot.bottom() + 6}, 0}, Case{{points.at(2).x - 3, y}, 2}}) {
        SCOPED_TRACE(c.at.x());
        EXPECT_EQ(SalesChart::hitTest(points, layout, c.at), c.hit);
    }
}

// Numbers of one day share one label; a label never reaches past halfway to the next day's.
TEST(SalesChartTest, NumberLabelsOfOneDayDoNotPrintOverEachOther) {
    const auto at = [](const QString& number, int day, int hour, double x) {
        SalesChart::Point point;
        point.number = number;
        point.date = QDateTime(QDate(2026, 12, day), QTime(hour, 0));
        point.x = x;
        return point;
    };
    // Ten pixels a character.
    const auto widthOf = [](const QString& text) { return 10.0 * double(text.size()); };
    struct Case {
        const char* what;
        QList<SalesChart::Point> points;
        QList<SalesChart::NumberLabel> labels;
    };
    // With days 60 pixels apart a label may be 60 wide: "№1, №2, №3" needs 100, "№1 +2" needs 50
    // and fits. At 30 apart even "№1 +1" is too wide, leaving "№1" with 20. A day's label stands
    // at the middle of its points, 101 for 100 to 102.
    const QList<Case> cases{
        {"one day alone: all numbers",
         {at(QStringLiteral("1"), 3, 9, 100), at(QStringLiteral("2"), 3, 12, 101),
          at(QStringLiteral("3"), 3, 15, 102)},
         {{101, QStringLiteral("№1, №2, №3")}}},
        {"a near neighbour: the first number and how many more",
         {at(QStringLiteral("1"), 3, 9, 100), at(QStringLiteral("2"), 3, 12, 100),
          at(QStringLiteral("3"), 3, 15, 100), at(QStringLiteral("4"), 4, 9, 160)},
         {{100, QStringLiteral("№1 +2")}, {160, QStringLiteral("№4")}}},
        {"a nearer one: the first number only",
         {at(QStringLiteral("1"), 3, 9, 100), at(QStringLiteral("2"), 3, 12, 100),
          at(QStringLiteral("4"), 4, 9, 130)},
         {{100, QStringLiteral("№1")}, {130, QStringLiteral("№4")}}},
        {"days apart keep their own labels",
         {at(QStringLiteral("7"), 1, 9, 10), at(QStringLiteral("8"), 20, 9, 400)},
         {{10, QStringLiteral("№7")}, {400, QStringLiteral("№8")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<SalesChart::NumberLabel> labels = SalesChart::numberLabels(c.points, widthOf);
        EXPECT_EQ(labels, c.labels);
        // Labels are centred on their x, so two neighbours do not overlap when half of each width
        // together fits into the distance between them. The tiny slack absorbs floating-point
        // error.
        for (qsizetype i = 1; i < labels.size(); ++i) {
            EXPECT_LE(widthOf(labels.at(i - 1).text) / 2 + widthOf(labels.at(i).text) / 2,
                      labels.at(i).x - labels.at(i - 1).x + 1e-9);
        }
    }
}

TEST(SalesChartTest, PointsAreSpokenWithTheirPaymentState) {
    SalesChart::Point point;
    point.number = QStringLiteral("2");
    point.date = QDateTime(QDate(2026, 12, 3), QTime(12, 0));
    point.total = 3200;
    // Covers nothing paid, part paid and exactly paid. Spoken amounts keep their kopecks even when
    // whole, "3 200,00", where the short form would give "3 200".
    for (const auto& [paid, words] : {std::pair{0.0, "не оплачен"}, std::pair{1200.0, "частично оплачен"},
                                      std::pair{3200.0, "оплачен"}}) {
        point.paid = paid;
        EXPECT_EQ(SalesChart::pointSpoken(point, Currency::Rub),
                  QStringLiteral("№2, 03.12.2026, 3 200,00 ₽, ") + QString::fromUtf8(words));
    }
}
