/*
 * Checks how the chart's line and its unpaid band are reduced to about one shape per pixel column
 * when points are crowded. Points are placed directly in view coordinates, so no layout is needed.
 * Small cases state the exact segments and columns expected, while a long random line is compared
 * with its unthinned form by measured distance. The last argument of both functions is the column
 * width, which may be less than one pixel.
 */
#include "bank/SalesChartThinning.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

SalesChart::Point placed(double x, double yPaid, double yTotal) {
    SalesChart::Point point;
    point.x = x;
    point.yPaid = yPaid;
    point.yTotal = yTotal;
    return point;
}

// Projects the point onto the segment and clamps the result to its ends, so a point beyond an end
// is measured to that end. A segment of no length would divide by zero, hence t = 0, its start.
double distance(const QPointF& p, const QLineF& segment) {
    const QPointF d = segment.p2() - segment.p1();
    const double length2 = QPointF::dotProduct(d, d);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - segment.p1(), d) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = segment.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double distance(const QPointF& p, const QList<QLineF>& segments) {
    // Starting from infinity makes an empty list fail any distance limit instead of passing it.
    double best = INFINITY;
    for (const QLineF& segment : segments) {
        best = std::min(best, distance(p, segment));
    }
    return best;
}

QList<QLineF> throughEvery(const QList<SalesChart::Point>& points) {
    QList<QLineF> line;
    for (qsizetype i = 1; i < points.size(); ++i) {
        line.append(QLineF(points.at(i - 1).x, points.at(i - 1).yTotal, points.at(i).x, points.at(i).yTotal));
    }
    return line;
}

// Every point of each segment's way, every tenth of its length.
QList<QPointF> samples(const QList<QLineF>& segments) {
    QList<QPointF> along;
    for (const QLineF& segment : segments) {
        for (int i = 0; i <= 10; ++i) {
            along.append(segment.pointAt(i / 10.0));
        }
    }
    return along;
}

} // namespace

TEST(SalesChartThinningTest, LineSegmentsOfSparseAndCrowdedColumns) {
    using P = SalesChart::Point;
    struct Case {
        const char* name;
        QList<P> points;
        QList<QLineF> segments;
    };
    // A column with several points becomes one vertical line at its middle: y of 20, 50 and 5 in
    // column 5 give a line at 5.5 from 5 to 50. Joins still run between the real points on either
    // side. A join is dropped when both columns' lines already cover its heights. In the fourth
    // case it crosses x = 3 at about 26.7, above the next column's highest 20, so it has to stay.
    const QList<Case> cases{
        {"one point a column: the line itself",
         {placed(0.2, 0, 5), placed(3.5, 0, 9), placed(7.9, 0, 1)},
         {QLineF(0.2, 5, 3.5, 9), QLineF(3.5, 9, 7.9, 1)}},
        {"a crowded column: its lowest to its highest at the middle",
         {placed(0.5, 0, 4), placed(5.1, 0, 20), placed(5.4, 0, 50), placed(5.8, 0, 5), placed(9.0, 0, 30)},
         {QLineF(0.5, 4, 5.1, 20), QLineF(5.5, 5, 5.5, 50), QLineF(5.8, 5, 9.0, 30)}},
        {"neighbouring columns reaching over the join: no join",
         {placed(2.1, 0, 40), placed(2.6, 0, 10), placed(3.2, 0, 35), placed(3.9, 0, 8)},
         {QLineF(2.5, 10, 2.5, 40), QLineF(3.5, 8, 3.5, 35)}},
        {"the join above the next column's reach is kept",
         {placed(2.1, 0, 10), placed(2.6, 0, 40), placed(3.2, 0, 20), placed(3.9, 0, 8)},
         {QLineF(2.5, 10, 2.5, 40), QLineF(2.6, 40, 3.2, 20), QLineF(3.5, 8, 3.5, 20)}},
        {"points on one spot draw nothing", {placed(4.2, 0, 7), placed(4.2, 0, 7)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SalesChart::lineSegments(c.points, &P::yTotal, 1.0), c.segments);
    }
    // Half-pixel columns (a device pixel ratio of 2).
    EXPECT_EQ(SalesChart::lineSegments({placed(1.1, 0, 2), placed(1.4, 0, 6)}, &P::yTotal, 0.5),
              (QList<QLineF>{QLineF(1.25, 2, 1.25, 6)}));
    // With columns 0.5 wide, 1.1 and 1.4 share the column from 1.0 to 1.5, while 1.6 falls into
    // the next one, so the plain line remains.
    EXPECT_EQ(SalesChart::lineSegments({placed(1.1, 0, 2), placed(1.6, 0, 6)}, &P::yTotal, 0.5),
              (QList<QLineF>{QLineF(1.1, 2, 1.6, 6)}));
}

TEST(SalesChartThinningTest, ThinnedLineStaysWithinHalfAColumnOfTheFullOne) {
    // Dense and sparse stretches, the chart's amounts from the bottom to the top.
    QRandomGenerator random(7);
    QList<SalesChart::Point> points;
    double x = 0;
    for (int i = 0; i < 600; ++i) {
        // The first 400 points advance by less than 0.3 and crowd several into a column; the rest
        // advance by up to 4 and mostly stand alone.
        x += i < 400 ? random.bounded(0.3) : random.bounded(4.0);
        points.append(placed(x, 0, random.bounded(300.0)));
    }
    const QList<QLineF> thinned = SalesChart::lineSegments(points, &SalesChart::Point::yTotal, 1.0);
    const QList<QLineF> full = throughEvery(points);
    EXPECT_LT(thinned.size(), full.size() / 2);
    // Both directions are needed: this loop finds parts of the full line that thinning lost, the
    // next one finds strokes that the full line never had. Half a column is allowed because
    // crowded points move to the column's middle.
    for (const QPointF& p : samples(full)) {
        ASSERT_LE(distance(p, thinned), 0.5 + 1e-9) << p.x() << " " << p.y();
    }
    for (const QPointF& p : samples(thinned)) {
        ASSERT_LE(distance(p, full), 0.5 + 1e-9) << p.x() << " " << p.y();
    }
}

TEST(SalesChartThinningTest, BandColumns) {
    using Band = SalesChart::BandColumn;
    struct Case {
        const char* name;
        QList<SalesChart::Point> points;
        QList<Band> columns;
    };
    // A column takes the paid and total lines at the middle of the stretch inside it, plus its own
    // unpaid points. In the third case the total climbs 4 a pixel, so the piece from 0.5 to 1
    // gives 10 + 4 * 0.25 = 11 as its high, while its low is the point's own 0. In the last case
    // the fully paid 30 does not raise the column's high above 8.
    const QList<Case> cases{
        {"everything paid: no band", {placed(0, 5, 5), placed(3, 9, 9), placed(3.5, 2, 2)}, {}},
        {"a single point: no band", {placed(1, 0, 5)}, {}},
        {"between two points: the band at each column's middle",
         {placed(0.5, 0, 10), placed(3.25, 2, 21)},
         {Band{0.5, 1, 0, 11}, Band{1, 2, 8 / 11.0, 14}, Band{2, 3, 16 / 11.0, 18},
          Band{3, 3.25, 21 / 11.0, 21}}},
        {"a crowded column: its lowest paid to its highest total, paid points and the middle of a paid "
         "stretch left out",
         {placed(0, 0, 0), placed(1.1, 3, 8), placed(1.5, 30, 30), placed(1.9, 1, 6), placed(2.5, 0, 0)},
         {Band{0, 1, 15 / 11.0, 40 / 11.0}, Band{1, 2, 1, 8}, Band{2, 2.5, 0.25 / 0.6, 2.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Band> columns = SalesChart::bandColumns(c.points, 1.0);
        // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
        ASSERT_EQ(columns.size(), c.columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(columns[i].left, c.columns[i].left);
            EXPECT_DOUBLE_EQ(columns[i].right, c.columns[i].right);
            EXPECT_NEAR(columns[i].low, c.columns[i].low, 1e-9);
            EXPECT_NEAR(columns[i].high, c.columns[i].high, 1e-9);
        }
    }
}
