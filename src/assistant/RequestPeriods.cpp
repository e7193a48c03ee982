/*
 * Turns Russian wording for a range of months, a month, a quarter or a year into a first and a
 * last calendar day. parsePeriod() looks for a year once, then tries the readings in a fixed order
 * and returns the first that yields two valid dates. Without a named year, the month and quarter
 * readings settle on the latest one that has already begun, judged against `today`. Matching is
 * case-sensitive with lower-case stems, so the text has to arrive in lower case.
 */
#include "assistant/AIDocIntents.h"

#include "assistant/RequestPatterns.h"

namespace {

struct MonthStem {
    const char16_t* stem;
    int month;
};

// May has several entries because a shared "ма" would also match March.
constexpr MonthStem monthStems[] = {
    {u"янв", 1}, {u"фев", 2}, {u"мар", 3}, {u"апр", 4}, {u"май", 5},  {u"мая", 5},  {u"маю", 5},
    {u"июн", 6}, {u"июл", 7}, {u"авг", 8}, {u"сен", 9}, {u"окт", 10}, {u"ноя", 11}, {u"дек", 12},
};

struct MonthHit {
    int month = 0;
    qsizetype after = 0; // just past the month's word
};

// Takes the first "20" followed by two digits; without a match the capture is empty, toInt() fails
// and no year comes back.
std::optional<int> yearHit(const QString& t) {
    static const QRegularExpression year = RequestPatterns::compile(QStringLiteral("(20\\d{2})"));
    bool ok = false;
    const int value = year.match(t).captured(1).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The earliest word that begins with a month stem, at `from` or later; the earlier stem of the
// table wins at equal positions.
std::optional<MonthHit> monthHit(const QString& t, qsizetype from) {
    std::optional<MonthHit> best;
    qsizetype bestAt = 0;
    for (const MonthStem& entry : monthStems) {
        const QString stem = QString::fromUtf16(entry.stem);
        for (qsizetype at = t.indexOf(stem, from); at >= 0; at = t.indexOf(stem, at + 1)) {
            // A stem inside a word does not count, so the search moves on to its next occurrence.
            if (at > 0 && t[at - 1].isLetter()) {
                continue;
            }
            if (!best || at < bestAt) {
                qsizetype after = at + stem.size();
                while (after < t.size() && t[after].isLetter()) {
                    ++after;
                }
                best = MonthHit{entry.month, after};
                bestAt = at;
            }
            break;
        }
    }
    return best;
}

// A digit before "квартал" is tried first, then the ordinal words: "3 квартал" and "третий
// квартал" both give 3. A digit outside 1 … 4 falls through to the words, where the table's order
// decides if several match.
std::optional<int> quarterHit(const QString& t) {
    static const QRegularExpression numbered =
        RequestPatterns::compile(QStringLiteral("(\\d)\\s*-?\\s*квартал"));
    const QString digit = numbered.match(t).captured(1);
    if (digit.size() == 1 && digit[0] >= u'1' && digit[0] <= u'4') {
        return digit[0].unicode() - u'0';
    }
    struct QuarterStem {
        const char16_t* stem;
        int quarter;
    };
    static const QuarterStem stems[] = {
        {u"перв", 1}, {u"втор", 2}, {u"трет", 3}, {u"четвер", 4}, {u"четвёрт", 4}};
    for (const QuarterStem& entry : stems) {
        const QRegularExpression named =
            RequestPatterns::compile(QString::fromUtf16(entry.stem) + QStringLiteral("\\w*\\s+квартал"));
        if (RequestPatterns::found(named, t)) {
            return entry.quarter;
        }
    }
    return std::nullopt;
}

// Stepping back from the first of the next month leaves month lengths and leap years to QDate: for
// February 2024, 1 March less a day is 29 February.
QDate lastDayOfMonth(int year, int month) {
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

std::optional<AIDocIntents::Period> period(const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid()) {
        return std::nullopt;
    }
    return AIDocIntents::Period{from, to};
}

// Reads "с ноября по февраль" as the first month, a "по" or "до" after it, and the first month
// from there on. On 10 March 2025 with no year named, that is 1 November 2024 to 28 February 2025.
// A named year is the year of the range's end.
std::optional<AIDocIntents::Period> monthRange(const QString& t, std::optional<int> year,
                                               const QDate& today) {
    const std::optional<MonthHit> first = monthHit(t, 0);
    if (!first) {
        return std::nullopt;
    }
    static const QRegularExpression until = RequestPatterns::compile(QStringLiteral("(по|до)\\s+[а-яё]"));
    const QRegularExpressionMatch match = until.match(t, first->after);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::optional<MonthHit> last = monthHit(t.mid(match.capturedStart()), 0);
    if (!last) {
        return std::nullopt;
    }
    int endYear = year.value_or(today.year());
    // An end month still ahead of today's means last year's: in March 2025, "с октября по декабрь"
    // ends in December 2024.
    if (!year && today.month() < last->month) {
        endYear -= 1;
    }
    // Over the new year the range starts in the year before, with a year named or not.
    const int startYear = last->month < first->month ? endYear - 1 : endYear;
    return period(QDate(startYear, first->month, 1), lastDayOfMonth(endYear, last->month));
}

std::optional<AIDocIntents::Period> quarter(int q, std::optional<int> year, const QDate& today) {
    // The quarter's first month is 1, 4, 7 or 10.
    QDate start(year.value_or(today.year()), 3 * q - 2, 1);
    // A quarter that has not begun yet is last year's.
    if (!year && start > today) {
        start = start.addYears(-1);
    }
    return period(start, start.addMonths(3).addDays(-1));
}

std::optional<AIDocIntents::Period> month(int m, std::optional<int> year, const QDate& today) {
    int y = year.value_or(today.year());
    // The current month counts as this year's and is returned whole, days still to come included.
    if (!year && today.month() < m) {
        y -= 1;
    }
    return period(QDate(y, m, 1), lastDayOfMonth(y, m));
}

} // namespace

namespace AIDocIntents {

std::optional<Period> parsePeriod(const QString& t, const QDate& today) {
    const std::optional<int> year = yearHit(t);
    // A range goes before the single month, which would take its first month and drop the rest.
    if (const std::optional<Period> range = monthRange(t, year, today)) {
        return range;
    }
    // Counting from the first of the month keeps addMonths() from clamping the day: on 31 March
    // 2025, last month is 1 to 28 February.
    const QDate thisStart(today.year(), today.month(), 1);
    static const QRegularExpression lastMonth =
        RequestPatterns::compile(QStringLiteral("(прошл|предыдущ)\\w*\\s+месяц"));
    if (RequestPatterns::found(lastMonth, t)) {
        if (const std::optional<Period> p = period(thisStart.addMonths(-1), thisStart.addDays(-1))) {
            return p;
        }
    }
    static const QRegularExpression thisMonth =
        RequestPatterns::compile(QStringLiteral("(этот|текущ)\\w*\\s+месяц"));
    if (RequestPatterns::found(thisMonth, t)) {
        if (const std::optional<Period> p = period(thisStart, thisStart.addMonths(1).addDays(-1))) {
            return p;
        }
    }
    if (const std::optional<int> q = quarterHit(t)) {
        if (const std::optional<Period> p = quarter(*q, year, today)) {
            return p;
        }
    }
    if (const std::optional<MonthHit> m = monthHit(t, 0)) {
        if (const std::optional<Period> p = month(m->month, year, today)) {
            return p;
        }
    }
    static const QRegularExpression wholeYear = RequestPatterns::compile(QStringLiteral("(год|\\bза\\b)"));
    // A bare year is not enough: "за 2024" gives the whole of 2024, "2024" alone gives nothing.
    if (year && RequestPatterns::found(wholeYear, t)) {
        return period(QDate(*year, 1, 1), lastDayOfMonth(*year, 12));
    }
    return std::nullopt;
}

} // namespace AIDocIntents
