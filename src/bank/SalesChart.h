#pragma once

// The sales chart's data and scale: one point per issued invoice, the plot's amount and time ranges,
// the date ticks and the pointer's hit test. Positions are in the chart's own coordinates: origin at
// the bottom left, y growing upwards.

#include "model/AppData.h"
#include "model/Enums.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace SalesChart {

struct Point {
    QUuid invId;
    QString number;
    QString cpName;
    QDateTime date;
    double total = 0.0;
    double paid = 0.0;
    double x = 0.0;
    double yTotal = 0.0;
    double yPaid = 0.0;
};

// Non-draft invoices with a total above 0, by date (equal dates in stored order).
QList<Point> points(const AppData& data);

// The whole amount with groups of three and two decimals only when it has a fraction ("1 234,50").
QString fmtShort(double amount);
// fmtShort + " " + the currency sign.
QString amount(double value, Currency currency);
// The info line without a hovered point, and with one.
QString summary(const QList<Point>& points, Currency currency);
QString pointInfo(const Point& point, Currency currency);
// A point as a screen reader says it: "№2, 03.12.2026, 3 200,00 ₽, частично оплачен".
QString pointSpoken(const Point& point, Currency currency);

struct Layout {
    QSizeF size;
    QRectF plot;
    double niceMax = 1.0;
    // The x axis's time range, in seconds since the Unix epoch.
    double scale0 = 0.0;
    double scale1 = 1.0;
    bool showNumbers = false;

    double xOf(const QDateTime& moment) const;
    double yOf(double value) const;
    // Big enough to draw: plot wider than 40 and taller than 30.
    bool drawable() const;
};

// Lays the points out for a view of that size (their positions are set). Too small a plot keeps the
// previous ranges and positions; nothing is done when the size is the laid-out one.
void layOut(QList<Point>& points, Layout& layout, const QSizeF& size);
// The step of the amount grid: 50 000, or a multiple of it that keeps twelve intervals or fewer.
double gridStep(double niceMax);

struct XTick {
    QDateTime at;
    QString label;
    bool operator==(const XTick&) const = default;
};
// Month ticks beyond 70 days (years on January labels when the ticks span years), else weekly ticks.
QList<XTick> xTicks(const QList<Point>& points);

struct NumberLabel {
    double x = 0.0;
    QString text;
    bool operator==(const NumberLabel&) const = default;
};
// The invoice numbers under laid-out points: one label per day, centred under the day's points, with
// all its numbers ("№1, №2, №3") when that fits between the neighbouring days, else the first number
// and how many more ("№1 +2"), else the first alone. widthOf measures a text as it is drawn.
QList<NumberLabel> numberLabels(const QList<Point>& points,
                                const std::function<double(const QString&)>& widthOf);

// The index of the point nearest in x within 12 (the earlier of equal ones), when the location is
// within 6 of the plot's height; none otherwise.
std::optional<qsizetype> hitTest(const QList<Point>& points, const Layout& layout, const QPointF& at);

} // namespace SalesChart
