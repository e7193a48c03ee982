/*
 * Turns what is typed about an invoice's payments into values, and turns the recorded payments
 * into field text, a summary line and a status. The readers return an empty optional for text they
 * cannot take, so a caller can tell a bad entry from a zero amount. Rest, summary and status are
 * worked out from the invoice at each call; no result is kept and the invoice is not changed.
 */
#include "bank/InvoicePayments.h"

#include "model/DisplayText.h"
#include "model/Money.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace InvoicePayments {

namespace {

QString money(double amount, Currency currency) {
    return DisplayText::fmtMoney(amount) + QLatin1Char(' ') + currencySymbol(currency);
}

} // namespace

std::optional<double> readTypedAmount(const QString& text) {
    QString plain = text;
    plain.remove(QChar(u' ')).remove(QChar(u'\u00A0')).remove(QChar(u'\u202F'));
    // With the comma turned into a point, "1 234,50" reads as 1234.5, while "1.234,50" becomes
    // "1.234.50" and is refused for its second point.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    // Plain decimal syntax only: QLocale would also take "inf", "nan" and surrounding white space.
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)")));
    if (!number.match(plain).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // The pattern lets exponents through, so "1e999" gets this far and is refused here because it
    // does not fit a double.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<QDate> readTypedDate(const QString& text) {
    static const QRegularExpression day(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d{1,2})\.(\d{1,2})\.(\d{4}))")));
    const QRegularExpressionMatch match = day.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The pattern checks only the digit counts: "31.02.2024" passes it and is refused by isValid.
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

double restDue(const Invoice& invoice) {
    const double rest = roundKopecks(invoice.total() - invoice.paidSum());
    return rest < 0 ? 0.0 : rest;
}

QString amountFieldText(double amount) {
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString summary(const Invoice& invoice, Currency currency) {
    const double total = invoice.total();
    const double paid = invoice.paidSum();
    // The list is tested, not the sum, so a single recorded payment of 0 already leads to the
    // "paid … of …" wording.
    if (invoice.paymentList().isEmpty()) {
        return QStringLiteral("Оплат нет — ожидается ") + money(total, currency);
    }
    if (invoice.isPaidInFull()) {
        return QStringLiteral("Оплачено полностью: ") + money(paid, currency) + QStringLiteral(" из ") +
               money(total, currency);
    }
    return QStringLiteral("Оплачено ") + money(paid, currency) + QStringLiteral(" из ") +
           money(total, currency) + QStringLiteral(", осталось ") + money(restDue(invoice), currency);
}

InvoiceStatus statusFromPayments(const Invoice& invoice) {
    if (invoice.paidSum() <= kHalfKopeck) {
        return invoice.status == InvoiceStatus::PartiallyPaid ? InvoiceStatus::Sent : invoice.status;
    }
    return invoice.isPaidInFull() ? InvoiceStatus::Paid : InvoiceStatus::PartiallyPaid;
}

} // namespace InvoicePayments
