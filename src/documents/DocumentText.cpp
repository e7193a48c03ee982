/*
 * Works out the tax captions and the sum that documents share, from the arguments alone.
 */
#include "documents/DocumentText.h"

namespace DocumentText {

QStringList innKppParts(const QString& inn, const QString& kpp) {
    QStringList parts;
    if (!inn.isEmpty())
        parts << QStringLiteral("ИНН ") + inn;
    if (!kpp.isEmpty())
        parts << QStringLiteral("КПП ") + kpp;
    return parts;
}

QString vatPercent(VatRate rate) {
    switch (rate) {
    case VatRate::R10:
    case VatRate::Inside10:
        return QStringLiteral("10%");
    case VatRate::R20:
    case VatRate::Inside20:
        return QStringLiteral("20%");
    case VatRate::R22:
    case VatRate::Inside22:
        return QStringLiteral("22%");
    // Listed without a default label, so the compiler can warn when a new rate is not handled.
    case VatRate::None:
    case VatRate::Zero:
        break;
    }
    return QStringLiteral("0%");
}

double linesTotal(const Invoice& invoice) {
    // With 20% included, lines priced at 120 give 120; the subtotal would show 100, the amount
    // without VAT.
    return includedInSum(invoice.vatRate) ? invoice.total() : invoice.subtotal();
}

QString includedVatLabel(VatRate rate) {
    return includedInSum(rate) ? QStringLiteral("В том числе НДС ") + vatPercent(rate) : QString();
}

} // namespace DocumentText
