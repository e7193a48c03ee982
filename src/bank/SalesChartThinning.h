#pragma once

// What the sales chart draws of its lines and band when many points share a pixel column: the
// pieces follow the view's width, not the number of invoices, and cover the same pixels. Columns
// are `column` wide (one device pixel) in the chart's coordinates; the points carry their positions.

#include "bank/SalesChart.h"

#include <QLineF>
#include <QList>

namespace SalesChart {

// The segments that draw the line through every point's (x, y) with a pen at least a column wide.
// A column whose points lie at more than one height gives the vertical segment from its lowest to
// its highest, at the column's middle: the line's way between its points there stays inside that
// stroke. Between two columns comes the segment from the last point of one to the first of the
// next, unless the columns touch and both columns' segments reach over its height: their strokes,
// a column apart, then cover its way. Every point of either line lies within half a column of the
// other. Zero-length segments are left out.
QList<QLineF> lineSegments(const QList<Point>& points, double Point::*y, double column);

struct BandColumn {
    double left = 0.0;
    double right = 0.0;
    double low = 0.0;
    double high = 0.0;
    bool operator==(const BandColumn&) const = default;
};

// The awaited band between the paid and the total line, one piece per column it crosses, from the
// first point's x to the last one's: from the lowest paid to the highest total among the points in
// the column and the band at the column's middle. A column where the band has no height is left out.
QList<BandColumn> bandColumns(const QList<Point>& points, double column);

} // namespace SalesChart
