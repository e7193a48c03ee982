/*
 * Derives an invoice's sums from its lines on each call, with nothing cached. Line amounts add up
 * to gross(); from there subtotal(), vatAmount() and total() take one of two ways, by whether the
 * prices already hold the VAT. isPaidInFull() sets the payments against that total, and
 * overdueDays() builds on both.
 */
#include "model/Invoice.h"

#include "model/Money.h"

namespace {

QString formatBasisDate(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("d.MM.yyyy"));
}

} // namespace

InvoiceLine makeInvoiceLine(const QString& name, const QString& unit, double qty, double price) {
    InvoiceLine line;
    line.name = name;
    line.unit = unit;
    line.qty = qty;
    line.price = price;
    return line;
}

double InvoiceLine::amount() const {
    return roundKopecks(qty * price);
}

QString lineKey(const QUuid& lineId) {
    return lineId.toString(QUuid::WithoutBraces).toUpper();
}

double Invoice::gross() const {
    double sum = 0.0;
    for (const InvoiceLine& line : lines) {
        sum += line.amount();
    }
    return sum;
}

double Invoice::subtotal() const {
    if (includedInSum(vatRate)) {
        // With Inside22 a gross of 1220 gives 1220 / 1.22 = 1000, and vatAmount() takes the
        // remaining 220.
        return roundKopecks(gross() / includedVatDivisor(vatRate));
    }
    return gross();
}

double Invoice::vatAmount() const {
    if (includedInSum(vatRate)) {
        // Taken as a difference, not computed from the rate, so that subtotal and VAT add up to
        // the gross.
        return roundKopecks(gross() - subtotal());
    }
    const double factor = vatOnTopFactor(vatRate);
    return factor == 0.0 ? 0.0 : roundKopecks(subtotal() * factor);
}

double Invoice::total() const {
    if (includedInSum(vatRate)) {
        return roundKopecks(gross());
    }
    return roundKopecks(subtotal() + vatAmount());
}

double Invoice::paidSum() const {
    double sum = 0.0;
    if (payments) {
        for (const Payment& payment : *payments) {
            sum += payment.amount;
        }
    }
    return roundKopecks(sum);
}

bool Invoice::isPaidInFull() const {
    const double due = total();
    // The tolerance absorbs the tiny errors of sums in double; an invoice with nothing due is
    // never paid in full.
    return due > 0 && paidSum() >= due - kHalfKopeck;
}

std::optional<qint64> Invoice::overdueDays(const QDateTime& now, qint64 defaultDays) const {
    if (status == InvoiceStatus::Draft || total() <= 0 || isPaidInFull()) {
        return std::nullopt;
    }
    const qint64 term = paymentTermsDays.value_or(defaultDays);
    // A term of zero or less means the invoice has no due date.
    if (term <= 0) {
        return std::nullopt;
    }
    const QDateTime due = date.toLocalTime().addDays(term);
    if (!due.isValid() || !(due < now)) {
        return std::nullopt;
    }
    const QDateTime localNow = now.toLocalTime();
    qint64 days = due.date().daysTo(localNow.date());
    // Only full days count: due on the 10th at 15:00 and now the 12th at 14:00, the dates differ
    // by 2, but the second day is not over, so the result is 1.
    if (due.addDays(days) > localNow) {
        --days;
    }
    return std::max<qint64>(days, 0);
}

QString Invoice::torg12AutoBasis() const {
    // A paid invoice names its payment order; without an order number the invoice itself is the
    // basis.
    if (status == InvoiceStatus::Paid && paidOrderNumber && !paidOrderNumber->isEmpty()) {
        QString text = QStringLiteral("платежное поручение № ") + *paidOrderNumber;
        if (paidOrderDate) {
            text += QStringLiteral(" от ") + formatBasisDate(*paidOrderDate);
        }
        return text;
    }
    return QStringLiteral("счёт № ") + number + QStringLiteral(" от ") + formatBasisDate(date);
}

QList<QUuid> idsOf(const QList<Invoice>& invoices) {
    QList<QUuid> ids;
    ids.reserve(invoices.size());
    for (const Invoice& invoice : invoices) {
        ids.append(invoice.id);
    }
    return ids;
}
