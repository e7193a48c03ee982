/*
 * Works out date periods for a reconciliation act from the day and the invoices passed in, without
 * reading the clock or the store. Both ends of a period are included, so an end is found as the
 * first day of the next month or quarter minus one day.
 */
#include "app/waybills/ActPeriods.h"

#include <algorithm>

namespace ActPeriods {

namespace {

QDate monthStart(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

} // namespace

QList<Period> presets(const QDate& today) {
    const int year = today.year();
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
    const int current = (today.month() - 1) / 3 + 1;
    QList<Period> periods;
    for (int quarter = 1; quarter <= current; ++quarter) {
        // Quarter 2 starts in month 3 * 2 - 2 = 4 and runs from 1 April to 30 June.
        const QDate start(year, 3 * quarter - 2, 1);
        QString title = QString::number(quarter) + QStringLiteral("-й квартал ") + QString::number(year);
        if (quarter == current) {
            title += QStringLiteral("  (текущий)");
        }
        periods.append({title, start, start.addMonths(3).addDays(-1)});
    }
    periods.append({QStringLiteral("Весь ") + QString::number(year) + QStringLiteral(" год"),
                    QDate(year, 1, 1), QDate(year, 12, 31)});
    return periods;
}

std::optional<int> matching(const QList<Period>& periods, const QDate& from, const QDate& to) {
    for (int i = 0; i < periods.size(); ++i) {
        if (periods[i].from == from && periods[i].to == to) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<Span> suggested(const QList<Invoice>& invoices, const QUuid& counterpartyId,
                              const QDate& today) {
    QList<QDate> days;
    for (const Invoice& invoice : invoices) {
        // An invoice without a counterparty differs from any id and is skipped too.
        if (invoice.counterpartyId != counterpartyId || invoice.status == InvoiceStatus::Draft) {
            continue;
        }
        days.append(invoice.date.toLocalTime().date());
        for (const Payment& payment : invoice.paymentList()) {
            days.append(payment.date.toLocalTime().date());
        }
    }
    if (days.isEmpty()) {
        return std::nullopt;
    }
    const auto [earliest, latest] = std::minmax_element(days.cbegin(), days.cend());
    const QDate last = monthStart(*latest).addMonths(1).addDays(-1);
    // With documents from 10 February to 3 May and today 15 May, the span is 1 February to 15 May,
    // as 31 May is still ahead.
    return Span{monthStart(*earliest), std::min(last, today)};
}

} // namespace ActPeriods
