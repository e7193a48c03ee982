#include "app/waybills/ActSummary.h"

#include "model/DisplayText.h"

namespace ActSummary {

QString line(const AppData& data, const QUuid& counterpartyId, const QDateTime& from, const QDateTime& to) {
    const QDateTime end = to.addDays(1);
    const auto inPeriod = [&](const QDateTime& date) { return from <= date && date < end; };
    int invoiceCount = 0;
    int paymentCount = 0;
    double invoiced = 0.0;
    double paid = 0.0;
    for (const Invoice& invoice : data.invoices) {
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
