/*
 * Walks the default organisation's invoices once and sums those of one counterparty into a single
 * line of text. A payment is looked at only through an invoice that has passed the filter, so one
 * made in the period against an earlier invoice is not in the line.
 */
#include "app/waybills/ActSummary.h"

#include "documents/DocumentData.h"
#include "model/DisplayText.h"

namespace ActSummary {

QString line(const AppData& data, const QUuid& counterpartyId, const QDateTime& from, const QDateTime& to) {
    // The end is exclusive: with `to` at 31 March 00:00, an invoice of 31 March 18:00 counts and
    // one of 1 April 00:00 does not.
    const QDateTime end = to.addDays(1);
    const auto inPeriod = [&](const QDateTime& date) { return from <= date && date < end; };
    int invoiceCount = 0;
    int paymentCount = 0;
    double invoiced = 0.0;
    double paid = 0.0;
    // The sheet's act is the default organisation's.
    for (const Invoice& invoice : DocumentData::invoicesOf(data, data.organizationFor(std::nullopt))) {
        if (invoice.counterpartyId != counterpartyId || invoice.status == InvoiceStatus::Draft ||
            !inPeriod(invoice.date)) {
            continue;
        }
        ++invoiceCount;
        invoiced += invoice.total();
        for (const Payment& payment : invoice.paymentList()) {
            if (inPeriod(payment.date)) {
                ++paymentCount;
                paid += payment.amount;
            }
        }
    }
    return QStringLiteral("Счетов за период: ") + QString::number(invoiceCount) + QStringLiteral(" на ") +
           DisplayText::fmtMoney(invoiced) + QStringLiteral(", оплат: ") + QString::number(paymentCount) +
           QStringLiteral(" на ") + DisplayText::fmtMoney(paid) + QLatin1Char(' ') +
           currencySymbol(data.settings.currency);
}

} // namespace ActSummary
