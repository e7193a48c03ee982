/*
 * Turns stored invoices into the points of a sales chart, places them in a view, and builds the
 * texts, ticks and labels around them. points() gives a list sorted by date, and layOut and xTicks
 * rely on that order when they take the first and last elements as the time range. layOut fills
 * the Layout and writes x, yTotal and yPaid into the points. numberLabels and hitTest read those x
 * values, so they belong after it.
 */
#include "bank/SalesChart.h"

#include "model/DisplayText.h"
#include "model/Money.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SalesChart {

namespace {

// The amount scale moves in this unit: layOut rounds the top of the plot up to a multiple of it,
// and gridStep returns multiples of it.
constexpr double kAmountUnit = 50000.0;
constexpr double kDay = 86400.0;

const QStringList& monthNames() {
    static const QStringList names{QStringLiteral("янв"),  QStringLiteral("фев"),  QStringLiteral("март"),
                                   QStringLiteral("апр"),  QStringLiteral("май"),  QStringLiteral("июнь"),
                                   QStringLiteral("июль"), QStringLiteral("авг"),  QStringLiteral("сент"),
                                   QStringLiteral("окт"),  QStringLiteral("нояб"), QStringLiteral("дек")};
    return names;
}

double seconds(const QDateTime& moment) {
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0;
}

// A missing id and an id without a counterparty both end at constEnd(), so one comparison covers
// both and the empty optional is never dereferenced.
QString cpNameOf(const QHash<QUuid, QString>& names, const std::optional<QUuid>& id) {
    const auto found = id ? names.constFind(*id) : names.constEnd();
    return found != names.constEnd() ? *found : QStringLiteral("без контрагента");
}

// The month is that of the local calendar, so a moment stored in UTC near midnight can belong to
// the neighbouring month.
QDateTime monthStart(const QDateTime& moment) {
    const QDate day = moment.toLocalTime().date();
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0));
}

// Expects bare digits, without sign or decimal point. A space goes before each digit that has a
// multiple of three digits from it to the end: "1234567" has 7, so spaces come before indexes 1
// and 4, giving "1 234 567".
QString groupedDigits(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out += QLatin1Char(' ');
        }
        out += digits.at(i);
    }
    return out;
}

// An overpayment leaves nothing to wait for, so a negative rest becomes 0.
double restOf(double total, double paid) {
    const double rest = roundKopecks(total - paid);
    return rest < 0 ? 0.0 : rest;
}

// The smallest distance in x between the starts of two neighbouring days that have points; the
// plot's width for a single day.
double smallestDayGap(const QList<Point>& points, const Layout& layout) {
    QList<double> dayXs;
    QSet<QDate> days;
    for (const Point& point : points) {
        const QDate day = point.date.toLocalTime().date();
        if (!days.contains(day)) {
            days.insert(day);
            dayXs.append(layout.xOf(QDateTime(day, QTime(0, 0))));
        }
    }
    std::sort(dayXs.begin(), dayXs.end());
    double gap = layout.plot.width();
    for (qsizetype i = 1; i < dayXs.size(); ++i) {
        gap = std::min(gap, dayXs.at(i) - dayXs.at(i - 1));
    }
    return gap;
}

} // namespace

QList<Point> points(const AppData& data) {
    QHash<QUuid, QString> names;
    names.reserve(data.counterparties.size());
    for (const Counterparty& counterparty : data.counterparties) {
        if (!names.contains(counterparty.id)) { // the first of equal ids names them
            names.insert(counterparty.id, counterparty.name);
        }
    }
    QList<Point> result;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.status == InvoiceStatus::Draft || invoice.total() <= 0) {
            continue;
        }
        Point point;
        point.invId = invoice.id;
        point.number = invoice.number;
        point.cpName = cpNameOf(names, invoice.counterpartyId);
        point.date = invoice.date;
        point.total = invoice.total();
        point.paid = invoice.paidSum();
        result.append(point);
    }
    // The sort must be stable: invoices with the same date keep their stored order.
    std::stable_sort(result.begin(), result.end(),
                     [](const Point& a, const Point& b) { return a.date < b.date; });
    return result;
}

QString fmtShort(double value) {
    const bool whole = std::round(value) == value;
    QString text = QString::number(std::abs(value), 'f', whole ? 0 : 2);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? text : text.left(point);
    QString out = groupedDigits(integer);
    if (point >= 0) {
        out += QLatin1Char(',') + text.mid(point + 1);
    }
    // A small negative such as -0.001 rounds to "0,00" and must not be shown with a minus.
    const bool negative = value < 0 && out != QStringLiteral("0") && out != QStringLiteral("0,00");
    return negative ? QLatin1Char('-') + out : out;
}

QString amount(double value, Currency currency) {
    return fmtShort(value) + QLatin1Char(' ') + currencySymbol(currency);
}

QString summary(const QList<Point>& points, Currency currency) {
    if (points.isEmpty()) {
        return QStringLiteral("Пока нет ни одного выставленного счёта");
    }
    double invoiced = 0.0;
    double received = 0.0;
    for (const Point& point : points) {
        invoiced += point.total;
        // Each payment is capped at its own invoice, so one overpaid invoice doesn't hide
        // another's debt. Totals of 100 and 200 with 150 and 0 paid give 100 received and 200
        // awaited.
        received += std::min(point.total, point.paid);
    }
    return QStringLiteral("Счетов: ") + QString::number(points.size()) + QStringLiteral(" · выставлено ") +
           amount(invoiced, currency) + QStringLiteral(" · получено ") + amount(received, currency) +
           QStringLiteral(" · ожидает ") + amount(restOf(invoiced, received), currency);
}

// The paid sum is shown uncapped here, unlike in summary, so an overpayment is visible. The
// awaited part is dropped once the rest is within half a kopeck.
QString pointInfo(const Point& point, Currency currency) {
    const double rest = restOf(point.total, point.paid);
    QString text = QStringLiteral("№") + point.number + QStringLiteral(" от ") +
                   point.date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" · ") +
                   point.cpName + QStringLiteral(" — итого ") + amount(point.total, currency) +
                   QStringLiteral(" · получено ") + amount(point.paid, currency);
    if (rest > kHalfKopeck) {
        text += QStringLiteral(" · ожидает ") + amount(rest, currency);
    }
    return text;
}

QString pointSpoken(const Point& point, Currency currency) {
    // Both limits allow half a kopeck, so floating-point residue neither keeps a settled invoice
    // open nor makes an unpaid one partly paid.
    const QString state = point.paid >= point.total - kHalfKopeck ? QStringLiteral("оплачен")
                          : point.paid > kHalfKopeck ? QStringLiteral("частично оплачен")
                                                     : QStringLiteral("не оплачен");
    return QStringList{QStringLiteral("№") + point.number, DisplayText::dateText(point.date),
                       DisplayText::fmtMoney(point.total) + QLatin1Char(' ') + currencySymbol(currency),
                       state}
        .join(QStringLiteral(", "));
}

QList<NumberLabel> numberLabels(const QList<Point>& points,
                                const std::function<double(const QString&)>& widthOf) {
    // The points of one local day, with the leftmost and rightmost x among them; the label is
    // centred between the two.
    struct Day {
        QDate date;
        double left = 0.0;
        double right = 0.0;
        QStringList numbers;
    };
    QList<Day> days;
    for (const Point& point : points) {
        const QDate date = point.date.toLocalTime().date();
        const QString number = QStringLiteral("№") + point.number;
        auto same = std::find_if(days.begin(), days.end(), [&](const Day& day) { return day.date == date; });
        if (same == days.end()) {
            days.append({date, point.x, point.x, {number}});
        } else {
            same->left = std::min(same->left, point.x);
            same->right = std::max(same->right, point.x);
            same->numbers.append(number);
        }
    }
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.left < b.left; });
    QList<NumberLabel> labels;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const Day& day = days.at(i);
        const double x = (day.left + day.right) / 2;
        // Two neighbours' labels meet at most halfway between their centres.
        double room = std::numeric_limits<double>::infinity();
        if (i > 0) {
            room = std::min(room, x - (days.at(i - 1).left + days.at(i - 1).right) / 2);
        }
        // With centres at 100, 160 and 200 the middle day gets min(60, 40) = 40. A label that fits
        // there spans at most 140 to 180, and the last day's, also limited to 40, starts no
        // earlier than 180. A lone day keeps infinite room.
        if (i + 1 < days.size()) {
            room = std::min(room, (days.at(i + 1).left + days.at(i + 1).right) / 2 - x);
        }
        // Ordered from the fullest text to the shortest, because the search below takes the first
        // that fits. A day with one invoice has a single candidate.
        QStringList candidates{day.numbers.join(QStringLiteral(", "))};
        if (day.numbers.size() > 1) {
            candidates.append(day.numbers.first() + QStringLiteral(" +") +
                              QString::number(day.numbers.size() - 1));
            candidates.append(day.numbers.first());
        }
        const auto fits = std::find_if(candidates.cbegin(), candidates.cend(),
                                       [&](const QString& text) { return widthOf(text) <= room; });
        // When nothing fits, the shortest candidate is still used, so every day gets a label, even
        // one wider than its room.
        labels.append({x, fits != candidates.cend() ? *fits : candidates.last()});
    }
    return labels;
}

// Maps scale0 to the plot's left edge and scale1 to its right one. The two must differ, which
// layOut ensures by never using a zero span.
double Layout::xOf(const QDateTime& moment) const {
    return plot.left() + plot.width() * (seconds(moment) - scale0) / (scale1 - scale0);
}

double Layout::yOf(double value) const {
    return plot.top() + plot.height() * value / niceMax;
}

bool Layout::drawable() const {
    return plot.width() > 40 && plot.height() > 30;
}

// The size alone decides whether work is needed. A new list of points for an unchanged size
// therefore needs a fresh Layout, or the points keep their default positions.
void layOut(QList<Point>& points, Layout& layout, const QSizeF& size) {
    if (layout.size == size) {
        return;
    }
    // Stored before the checks below, so a repeated call with the same too small size returns at
    // once. The plot leaves margins of 64 left, 20 right, 44 below and 14 above: a 400 by 300 view
    // gives x from 64 to 380 and y from 44 to 286.
    layout.size = size;
    // QRectF's top is the chart's lower edge here: y grows upwards.
    layout.plot = QRectF(64, 44, size.width() - 84, size.height() - 58);
    if (points.isEmpty() || !layout.drawable()) {
        return;
    }
    double largest = 0.0;
    for (const Point& point : points) {
        largest = std::max(largest, point.total);
    }
    // A largest total of 120 000 is 2.4 units, rounded up to 3, so the top is 150 000. The lower
    // bound of one unit keeps yOf from dividing by zero.
    layout.niceMax = std::max(std::ceil(largest / kAmountUnit) * kAmountUnit, kAmountUnit);
    const double first = seconds(points.first().date);
    const double last = seconds(points.last().date);
    double span = last - first;
    // A single invoice, or several within a day, would give a span near zero and no usable scale,
    // so 30 days are assumed.
    if (span < kDay) {
        span = 30 * kDay;
    }
    // The left edge lies at least two days before the first invoice's month begins, which keeps
    // the first tick of xTicks, monthly or weekly, inside the plot. The right edge gets 4% of the
    // span: 1.2 days for 30.
    layout.scale0 = std::min(first - 0.04 * span, seconds(monthStart(points.first().date)) - 2 * kDay);
    layout.scale1 = last + 0.04 * span;

    // Must follow the scale assignments, since smallestDayGap calls xOf.
    layout.showNumbers = points.size() < 61 && smallestDayGap(points, layout) >= 26;
    for (Point& point : points) {
        point.x = layout.xOf(point.date);
        point.yTotal = layout.yOf(point.total);
        // Capped at the total, so the paid line never rises above the total line.
        point.yPaid = layout.yOf(std::min(point.total, point.paid));
    }
}

// At 600 000 there are exactly 12 units and the step stays 50 000. At 650 000, 13 / 12 rounds up
// to 2 units, so the step is 100 000.
double gridStep(double niceMax) {
    if (niceMax / kAmountUnit <= 12) {
        return kAmountUnit;
    }
    return std::ceil(niceMax / 12 / kAmountUnit) * kAmountUnit;
}

QList<XTick> xTicks(const QList<Point>& points) {
    QList<XTick> ticks;
    if (points.isEmpty()) {
        return ticks;
    }
    const QDateTime first = points.first().date.toLocalTime();
    const QDateTime last = points.last().date.toLocalTime();
    const qint64 days = first.date().daysTo(last.date());
    if (days > 70) {
        // Starting from the first of the month keeps addMonths on the first of every later month.
        for (QDateTime cursor = monthStart(first); cursor <= last; cursor = cursor.addMonths(1)) {
            ticks.append({cursor, QString()});
        }
        // Whether years are needed depends on the last tick, so labels are filled in a second
        // pass. November 2025 to February 2026 gives "нояб", "дек", "янв 2026", "фев".
        const bool years =
            ticks.size() >= 2 && ticks.first().at.date().year() != ticks.last().at.date().year();
        for (XTick& tick : ticks) {
            const QDate day = tick.at.date();
            tick.label = monthNames().at(day.month() - 1);
            if (years && day.month() == 1) {
                tick.label += QLatin1Char(' ') + QString::number(day.year());
            }
        }
        return ticks;
    }
    // Starts at midnight of the first day, so even a single invoice gets one tick. At the limit of
    // 70 days there are at most 11.
    for (QDateTime cursor(first.date(), QTime(0, 0)); cursor <= last; cursor = cursor.addDays(7)) {
        ticks.append({cursor, cursor.toString(QStringLiteral("dd.MM"))});
    }
    return ticks;
}

std::optional<qsizetype> hitTest(const QList<Point>& points, const Layout& layout, const QPointF& at) {
    if (layout.plot.width() <= 40 || at.y() < layout.plot.top() - 6 || at.y() > layout.plot.bottom() + 6) {
        return std::nullopt;
    }
    std::optional<qsizetype> best;
    double bestDistance = 0.0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double distance = std::abs(points.at(i).x - at.x());
        // The strict comparison keeps the earlier point on a tie; bestDistance means nothing until
        // best is set.
        if (distance <= 12 && (!best || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace SalesChart
