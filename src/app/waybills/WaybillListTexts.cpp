/*
 * Derives the texts, date and payment order of a waybill row from an invoice without changing it.
 * Number and date fall back to the invoice separately, so a note may have its own number and the
 * invoice's date. payText and payToolTip both go through payList, so the cell and its tooltip name
 * the payments in the same order.
 */
#include "app/waybills/WaybillListTexts.h"

#include "model/DisplayText.h"

#include <QLocale>

#include <algorithm>

namespace WaybillListTexts {

namespace {

// Converted to local time before the date is taken, so the day is the user's own even for a moment
// near midnight.
QString shortDate(const QDateTime& date) {
    return QLocale(QStringLiteral("ru_RU")).toString(date.toLocalTime().date(), QStringLiteral("d.MM.yyyy"));
}

} // namespace

QString wNumber(const Invoice& invoice) {
    return invoice.torg12 && !invoice.torg12->number.isEmpty() ? invoice.torg12->number : invoice.number;
}

QDateTime waybillDate(const Invoice& invoice) {
    return invoice.torg12 && invoice.torg12->date ? *invoice.torg12->date : invoice.date;
}

QList<Payment> payList(const Invoice& invoice) {
    QList<Payment> payments = invoice.paymentList();
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Payment& a, const Payment& b) { return a.date < b.date; });
    return payments;
}

QString payText(const Invoice& invoice) {
    QStringList parts;
    for (const Payment& payment : payList(invoice)) {
        const QString order = payment.orderNumber.trimmed();
        parts.append(order.isEmpty()
                         ? QStringLiteral("оплата ") + shortDate(payment.date)
                         : QStringLiteral("№ ") + order + QStringLiteral(" от ") + shortDate(payment.date));
    }
    const QString legacy = invoice.paidOrderNumber.value_or(QString()).trimmed();
    // The legacy order is used only when no payment gave a part, so it is never listed beside
    // them. Without a date it reads just "№ 12".
    if (parts.isEmpty() && !legacy.isEmpty()) {
        QString part = QStringLiteral("№ ") + legacy;
        if (invoice.paidOrderDate) {
            part += QStringLiteral(" от ") + shortDate(*invoice.paidOrderDate);
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

// The legacy order is left out, so a cell that shows only that has no tooltip.
QString payToolTip(const Invoice& invoice, const QString& currencySign) {
    QStringList lines;
    for (const Payment& payment : payList(invoice)) {
        const QString prefix = payment.orderNumber.trimmed().isEmpty()
                                   ? QStringLiteral("без номера")
                                   : QStringLiteral("№ ") + payment.orderNumber;
        lines.append(prefix + QStringLiteral(" от ") + shortDate(payment.date) + QStringLiteral(" — ") +
                     DisplayText::fmtMoney(payment.amount) + QLatin1Char(' ') + currencySign);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace WaybillListTexts
