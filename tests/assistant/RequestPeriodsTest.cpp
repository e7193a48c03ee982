/*
 * Checks how a period named in a Russian request becomes a first and a last day, relative to a
 * date passed in as today. One table covers months, month ranges, quarters and years, a second one
 * the days on which a period begins, and a separate test the ranges that cross the New Year with a
 * year given. The last test follows a quarter through intent detection into the fields of a
 * reconciliation act. Since today is a parameter, the results do not depend on the clock.
 */
#include "assistant/AIDocIntents.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using Period = AIDocIntents::Period;

const QDate march15(2025, 3, 15);

// Both days are inclusive, so the last argument must be the real last day of the month: 28 or 29
// for February, depending on the year.
Period between(int y1, int m1, int d1, int y2, int m2, int d2) {
    return {QDate(y1, m1, d1), QDate(y2, m2, d2)};
}

// Periods are compared as ISO text, so a failure shows the actual dates, and an absent period
// reads "none".
std::string shown(const std::optional<Period>& p) {
    return p ? (p->from.toString(Qt::ISODate) + QStringLiteral(" – ") + p->to.toString(Qt::ISODate))
                   .toStdString()
             : "none";
}

} // namespace

TEST(RequestPeriodsTest, PeriodsOfRequests) {
    struct Case {
        QString text;
        QDate today;
        std::optional<Period> period;
    };
    // Each date sets up a different year choice: on 10 February March has not begun, on 10 January
    // the previous month lies in the old year, and on 15 May the second quarter is the current
    // one.
    const QDate february10(2025, 2, 10);
    const QDate january10(2025, 1, 10);
    const QDate may15(2025, 5, 15);
    // Without a year, a period is the latest one that has already begun. For a month range the end
    // decides: «с января по март» on 10 February gives 2024, since March 2025 is still ahead. A
    // range needs the «с … по» or «с … до» form with bare month names, so «январь-март» gives
    // January alone. A bare year needs «за» before it: «счета 2024» names no period.
    const Case cases[] = {
        {QStringLiteral("за ноябрь"), march15, between(2024, 11, 1, 2024, 11, 30)},
        {QStringLiteral("за март"), march15, between(2025, 3, 1, 2025, 3, 31)},
        {QStringLiteral("за февраль 2023"), march15, between(2023, 2, 1, 2023, 2, 28)},
        {QStringLiteral("с ноября по февраль"), march15, between(2024, 11, 1, 2025, 2, 28)},
        {QStringLiteral("с января по март"), february10, between(2024, 1, 1, 2024, 3, 31)},
        {QStringLiteral("с января до мая 2023"), march15, between(2023, 1, 1, 2023, 5, 31)},
        {QStringLiteral("январь-март"), march15, between(2025, 1, 1, 2025, 1, 31)},
        {QStringLiteral("с 1 января по 15 марта"), march15, between(2025, 1, 1, 2025, 1, 31)},
        {QStringLiteral("за прошлый месяц"), january10, between(2024, 12, 1, 2024, 12, 31)},
        {QStringLiteral("в прошлом месяце"), march15, between(2025, 2, 1, 2025, 2, 28)},
        {QStringLiteral("за предыдущий месяц"), QDate(2024, 3, 31), between(2024, 2, 1, 2024, 2, 29)},
        {QStringLiteral("в текущем месяце"), march15, between(2025, 3, 1, 2025, 3, 31)},
        {QStringLiteral("в этом месяце"), march15, std::nullopt},
        {QStringLiteral("за 2 квартал"), may15, between(2025, 4, 1, 2025, 6, 30)},
        {QStringLiteral("за 3 квартал"), may15, between(2024, 7, 1, 2024, 9, 30)},
        {QStringLiteral("за 1 квартал 2023"), march15, between(2023, 1, 1, 2023, 3, 31)},
        {QStringLiteral("за 4-квартал"), march15, between(2024, 10, 1, 2024, 12, 31)},
        {QStringLiteral("за первый квартал"), march15, between(2025, 1, 1, 2025, 3, 31)},
        {QStringLiteral("второго квартала"), may15, between(2025, 4, 1, 2025, 6, 30)},
        {QStringLiteral("четвёртый квартал 2024"), march15, between(2024, 10, 1, 2024, 12, 31)},
        {QStringLiteral("четвертый квартал 2024"), march15, between(2024, 10, 1, 2024, 12, 31)},
        {QStringLiteral("за 1-й квартал"), march15, std::nullopt},
        {QStringLiteral("за 5 квартал"), march15, std::nullopt},
        {QStringLiteral("за 2024 год"), march15, between(2024, 1, 1, 2024, 12, 31)},
        {QStringLiteral("за 2024"), march15, between(2024, 1, 1, 2024, 12, 31)},
        {QStringLiteral("счета 2024"), march15, std::nullopt},
        {QStringLiteral("счёт 2031 за май"), march15, between(2031, 5, 1, 2031, 5, 31)},
        {QStringLiteral("декларация"), march15, between(2024, 12, 1, 2024, 12, 31)},
        {QStringLiteral("за февраль 2024"), march15, between(2024, 2, 1, 2024, 2, 29)},
        {QStringLiteral("за май и ноябрь"), march15, between(2024, 5, 1, 2024, 5, 31)},
        // A stem inside a word is passed over: «примарный» is no March.
        {QStringLiteral("примарный отчёт"), march15, std::nullopt},
        {QStringLiteral("сделай счёт"), march15, std::nullopt},
    };
    // The trace adds the request text to a failure message, since the loop reports every case from
    // the same line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shown(AIDocIntents::parsePeriod(c.text, c.today)), shown(c.period));
    }
}

TEST(RequestPeriodsTest, ARangeOverTheNewYearWithAYearStartsInTheYearBefore) {
    // The written year belongs to the end of the range. November comes after February in the
    // calendar, so the start moves back to 2023, while the end is 29 February because 2024 is a
    // leap year.
    EXPECT_EQ(shown(AIDocIntents::parsePeriod(QStringLiteral("с ноября по февраль 2024"), march15)),
              shown(between(2023, 11, 1, 2024, 2, 29)));
    // The same step back applies when the end is in the current year: October is later than March,
    // so the range starts in 2024.
    EXPECT_EQ(shown(AIDocIntents::parsePeriod(QStringLiteral("с октября по март 2025"), march15)),
              shown(between(2024, 10, 1, 2025, 3, 31)));
}

// On the first day of a quarter or a month that quarter or month has begun: it is this year's.
TEST(RequestPeriodsTest, AQuarterOrMonthThatBeginsTodayIsThisYears) {
    struct Case {
        QString text;
        QDate today;
        std::optional<Period> period;
    };
    // Each of these is the first day of a month, and all but 1 March also open a quarter, so a
    // comparison that is off by one day would pick the wrong year.
    const QDate january1(2025, 1, 1);
    const QDate april1(2025, 4, 1);
    const QDate october1(2025, 10, 1);
    const QDate march1(2025, 3, 1);
    // A start equal to today counts as begun. «за 2 квартал» shows both sides: on 1 January its
    // start, 1 April, is ahead, so 2024 is meant; on 1 April it is today, so 2025 is. In «с ноября
    // по январь» on 1 January the end is the month just begun, and the start falls in the year
    // before.
    const Case cases[] = {
        {QStringLiteral("за 1 квартал"), january1, between(2025, 1, 1, 2025, 3, 31)},
        {QStringLiteral("за 2 квартал"), january1, between(2024, 4, 1, 2024, 6, 30)},
        {QStringLiteral("за 2 квартал"), april1, between(2025, 4, 1, 2025, 6, 30)},
        {QStringLiteral("за второй квартал"), april1, between(2025, 4, 1, 2025, 6, 30)},
        {QStringLiteral("за 3 квартал"), april1, between(2024, 7, 1, 2024, 9, 30)},
        {QStringLiteral("за 4 квартал"), october1, between(2025, 10, 1, 2025, 12, 31)},
        {QStringLiteral("за январь"), january1, between(2025, 1, 1, 2025, 1, 31)},
        {QStringLiteral("за февраль"), january1, between(2024, 2, 1, 2024, 2, 29)},
        {QStringLiteral("за март"), march1, between(2025, 3, 1, 2025, 3, 31)},
        {QStringLiteral("за апрель"), march1, between(2024, 4, 1, 2024, 4, 30)},
        {QStringLiteral("с января по март"), march1, between(2025, 1, 1, 2025, 3, 31)},
        {QStringLiteral("с ноября по январь"), january1, between(2024, 11, 1, 2025, 1, 31)},
        {QStringLiteral("за прошлый месяц"), march1, between(2025, 2, 1, 2025, 2, 28)},
        {QStringLiteral("за прошлый месяц"), january1, between(2024, 12, 1, 2024, 12, 31)},
        {QStringLiteral("в текущем месяце"), april1, between(2025, 4, 1, 2025, 4, 30)},
    };
    for (const Case& c : cases) {
        // Today is part of the trace because the same text occurs with different days and
        // different answers, as «за 2 квартал» does.
        SCOPED_TRACE((c.text + QStringLiteral(" on ") + c.today.toString(Qt::ISODate)).toStdString());
        EXPECT_EQ(shown(AIDocIntents::parsePeriod(c.text, c.today)), shown(c.period));
    }
}

TEST(RequestPeriodsTest, AReconciliationActForTheQuarterThatBeginsTodayCoversThisYearsQuarter) {
    // With an empty customer list, the period alone has to be enough for the act to be recognised.
    const std::optional<AIDocIntent> intent =
        AIDocIntents::detect(QStringLiteral("Акт сверки за 2 квартал"), {}, QDate(2025, 4, 1));
    // Both ASSERT checks guard the dereferences after them: the optional must hold an intent, and
    // get_if returns null when the intent is of another kind.
    ASSERT_TRUE(intent.has_value());
    const auto* act = std::get_if<AIDocIntent::Act>(&intent->kind);
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->from, QDate(2025, 4, 1));
    EXPECT_EQ(act->to, QDate(2025, 6, 30));
}
