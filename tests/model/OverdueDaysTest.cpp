/*
 * Checks how overdue days are counted when the due moment and the current one fall at awkward
 * times: around midnight, in another time zone, across a month end. Each case runs with several
 * payment terms, since the answer should depend only on the time elapsed since the due moment.
 */
#include "model/Invoice.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime local(int month, int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// An issued, unpaid invoice of 100 that falls due `term` days after its date.
Invoice dueAt(const QDateTime& due, qint64 term) {
    Invoice invoice;
    invoice.status = InvoiceStatus::Sent;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Услуга"), QStringLiteral("шт"), 1, 100)};
    invoice.paymentTermsDays = term;
    // Steps back in local time first and converts afterwards, so the due moment keeps its local
    // hour while the date is held in UTC.
    invoice.date = due.addDays(-term).toUTC();
    return invoice;
}

} // namespace

TEST(InvoiceOverdueDays, CountsWholeDaysElapsedSinceTheDueMoment) {
    struct Case {
        const char* what;
        QDateTime due;
        QDateTime now;
        std::optional<qint64> days;
    };
    const QDateTime due = local(3, 19, 14);
    // Full 24-hour spans count, not calendar dates: 23:30 to 0:30 gives 0. With local time at
    // Moscow, 4:00 on the 20th in Vladivostok is 21:00 on the 19th, seven hours after the due
    // moment, so also 0.
    const Case cases[] = {
        {"next calendar day, less than a day later", due, local(3, 20, 12), 0},
        {"a second short of a day", due, local(3, 20, 13, 59, 59), 0},
        {"exactly one day", due, local(3, 20, 14), 1},
        {"almost two days", due, local(3, 21, 13), 1},
        {"a week and an hour", due, local(3, 26, 15), 7},
        {"just before midnight to just after", local(3, 19, 23, 30), local(3, 20, 0, 30), 0},
        {"now given in UTC", due, local(3, 20, 12).toUTC(), 0},
        {"now in another zone, already the next day there", due,
         QDateTime(QDate(2025, 3, 20), QTime(4, 0), QTimeZone("Asia/Vladivostok")), 0},
        {"across the end of February", local(2, 27, 9), local(3, 2, 10), 3},
        {"due exactly now", due, due, std::nullopt},
        {"not due yet", due, local(3, 19, 13), std::nullopt},
    };
    for (const qint64 term : {1, 5, 30}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", term " + std::to_string(term));
            // The default of 10 matches none of the terms tried, so using it in place of the
            // invoice's own would shift the results.
            EXPECT_EQ(dueAt(c.due, term).overdueDays(c.now, 10), c.days);
        }
    }
}
