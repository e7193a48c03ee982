/*
 * Reduces the chart's lines and its unpaid band to a few pieces per pixel column. Both functions
 * walk the points once from left to right, so the points must already be laid out and ordered by
 * x. lineSegments groups points by column and joins the groups, while bandColumns visits the
 * columns between the first and last point and merges the band's heights found in each.
 */
#include "bank/SalesChartThinning.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace SalesChart {

namespace {

// floor, not truncation, keeps columns equally wide on both sides of zero: with a width of 0.5, x
// = 10.3 falls in column 20 and x = -0.2 in column -1. The width must be above 0.
qint64 columnOf(double x, double column) {
    return static_cast<qint64>(std::floor(x / column));
}

struct Span {
    double low;
    double high;
};

// A fully paid invoice has equal heights and so no band.
std::optional<Span> bandAt(const Point& point) {
    if (point.yTotal <= point.yPaid) {
        return std::nullopt;
    }
    return Span{point.yPaid, point.yTotal};
}

// The band where the segment from `a` to `b` crosses x.
std::optional<Span> bandBetween(const Point& a, const Point& b, double x) {
    const double t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 0.0;
    const double paid = a.yPaid + t * (b.yPaid - a.yPaid);
    const double total = a.yTotal + t * (b.yTotal - a.yTotal);
    if (total <= paid) {
        return std::nullopt;
    }
    return Span{paid, total};
}

// The result is one range enclosing both, including a gap between them; an empty span simply takes
// the other.
void widen(std::optional<Span>& span, const std::optional<Span>& more) {
    if (!more) {
        return;
    }
    span = span ? Span{std::min(span->low, more->low), std::max(span->high, more->high)} : *more;
}

} // namespace

// The member pointer selects the line, so the same code serves yTotal and yPaid.
QList<QLineF> lineSegments(const QList<Point>& points, double Point::*y, double column) {
    // One run of neighbouring points in the same column: the indexes of its first and last point,
    // for joining, and its height range, for the vertical stroke.
    struct Group {
        qint64 at;
        qsizetype first;
        qsizetype last;
        double low;
        double high;
    };
    QList<Group> groups;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const qint64 at = columnOf(points.at(i).x, column);
        const double height = points.at(i).*y;
        // Only the last group is compared, which is enough because the points come ordered by x.
        if (groups.isEmpty() || groups.last().at != at) {
            groups.append({at, i, i, height, height});
        } else {
            Group& group = groups.last();
            group.last = i;
            group.low = std::min(group.low, height);
            group.high = std::max(group.high, height);
        }
    }
    QList<QLineF> segments;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group& group = groups.at(g);
        if (group.low < group.high) {
            const double middle = (double(group.at) + 0.5) * column;
            segments.append(QLineF(middle, group.low, middle, group.high));
        }
        if (g + 1 == groups.size()) {
            break;
        }
        const Group& next = groups.at(g + 1);
        const Point& from = points.at(group.last);
        const Point& to = points.at(next.first);
        const double low = std::min(from.*y, to.*y);
        const double high = std::max(from.*y, to.*y);
        // If one column spans 10 to 30 and ends at 20, and the next spans 15 to 40 and starts at
        // 25, both strokes contain 20 to 25 and no joining segment is needed.
        const bool covered = next.at == group.at + 1 && std::max(group.low, next.low) <= low &&
                             high <= std::min(group.high, next.high);
        if (!covered && (from.x != to.x || from.*y != to.*y)) {
            segments.append(QLineF(from.x, from.*y, to.x, to.*y));
        }
    }
    return segments;
}

QList<BandColumn> bandColumns(const QList<Point>& points, double column) {
    QList<BandColumn> columns;
    if (points.size() < 2) {
        return columns;
    }
    const double start = points.first().x;
    const double end = points.last().x;
    qsizetype next = 0; // the first point not left of the current column
    for (qint64 at = columnOf(start, column); at <= columnOf(end, column); ++at) {
        // The outer columns are cut at the first and last point, so the band doesn't stick out
        // beyond the lines.
        const double left = std::max(double(at) * column, start);
        const double right = std::min(double(at + 1) * column, end);
        // Happens when the last point lies exactly on a column's left border, or when all points
        // share one x.
        if (right <= left) {
            continue;
        }
        const double middle = (left + right) / 2;
        while (next < points.size() && columnOf(points.at(next).x, column) < at) {
            ++next;
        }
        std::optional<Span> span;
        qsizetype after = next; // the first point at or right of the middle
        for (qsizetype i = next; i < points.size() && columnOf(points.at(i).x, column) == at; ++i) {
            widen(span, bandAt(points.at(i)));
        }
        while (after < points.size() && points.at(after).x < middle) {
            ++after;
        }
        // This gives a piece to columns without points of their own. Between points at 0.5 and
        // 10.5 with nothing paid and totals at heights 10 and 30, column 4 of width 1 has its
        // middle at 4.5, so its band runs from 0 to 18.
        if (after > 0 && after < points.size()) {
            widen(span, bandBetween(points.at(after - 1), points.at(after), middle));
        }
        if (span) {
            columns.append({left, right, span->low, span->high});
        }
    }
    return columns;
}

} // namespace SalesChart
