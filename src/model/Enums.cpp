/*
 * Gives the enums their fixed tables: the shown text, the VAT arithmetic and the words and sign of
 * a currency. For VAT rates and invoice statuses the text also works in reverse: enumFromText()
 * goes through the list of cases and compares the toText() of each, so a case reads back only if
 * it stands in both the switch and the list. The functions on rates must agree on which ones hold
 * their VAT inside the price.
 */
#include "model/Enums.h"

#include "model/EnumText.h"

QString toText(VatRate rate) {
    switch (rate) {
    case VatRate::None:
        return QStringLiteral("Без НДС");
    case VatRate::Zero:
        return QStringLiteral("0%");
    case VatRate::R10:
        return QStringLiteral("10%");
    case VatRate::R20:
        return QStringLiteral("20%");
    case VatRate::R22:
        return QStringLiteral("22%");
    case VatRate::Inside10:
        return QStringLiteral("в т.ч. 10%");
    case VatRate::Inside20:
        return QStringLiteral("в т.ч. 20%");
    case VatRate::Inside22:
        return QStringLiteral("в т.ч. 22%");
    }
    // Reached only by a value that is no named case; the switch has no default, so a compiler can
    // warn of a forgotten one.
    return {};
}

std::optional<VatRate> vatRateFromText(const QString& text) {
    return enumFromText(allVatRates(), text);
}

const QList<VatRate>& allVatRates() {
    // Built once and kept until the program ends, so the returned reference stays valid.
    static const QList<VatRate> all{VatRate::None, VatRate::Zero,     VatRate::R10,      VatRate::R20,
                                    VatRate::R22,  VatRate::Inside10, VatRate::Inside20, VatRate::Inside22};
    return all;
}

bool includedInSum(VatRate rate) {
    // Invoice::subtotal() divides by includedVatDivisor() whenever this is true, so a rate added
    // here needs a divisor there, or the division is by zero.
    return rate == VatRate::Inside10 || rate == VatRate::Inside20 || rate == VatRate::Inside22;
}

double vatOnTopFactor(VatRate rate) {
    switch (rate) {
    case VatRate::R10:
        return 0.10;
    case VatRate::R20:
        return 0.20;
    case VatRate::R22:
        return 0.22;
    // No VAT, zero VAT and VAT inside the price all add nothing on top.
    default:
        return 0.0;
    }
}

double includedVatDivisor(VatRate rate) {
    switch (rate) {
    case VatRate::Inside10:
        return 1.10;
    case VatRate::Inside20:
        return 1.20;
    case VatRate::Inside22:
        return 1.22;
    default:
        return 0.0;
    }
}

QString toText(InvoiceStatus status) {
    switch (status) {
    case InvoiceStatus::Draft:
        return QStringLiteral("Черновик");
    case InvoiceStatus::Sent:
        return QStringLiteral("Выставлен");
    case InvoiceStatus::PartiallyPaid:
        return QStringLiteral("Частично оплачен");
    case InvoiceStatus::Paid:
        return QStringLiteral("Оплачен");
    }
    return {};
}

std::optional<InvoiceStatus> invoiceStatusFromText(const QString& text) {
    return enumFromText(allInvoiceStatuses(), text);
}

const QList<InvoiceStatus>& allInvoiceStatuses() {
    static const QList<InvoiceStatus> all{InvoiceStatus::Draft, InvoiceStatus::Sent,
                                          InvoiceStatus::PartiallyPaid, InvoiceStatus::Paid};
    return all;
}

QString toText(Currency currency) {
    // Any value but Kzt gives the ruble, here and in the functions below.
    return currency == Currency::Kzt ? QStringLiteral("Тенге (₸)") : QStringLiteral("Рубль (₽)");
}

const QList<Currency>& allCurrencies() {
    static const QList<Currency> all{Currency::Rub, Currency::Kzt};
    return all;
}

std::array<QString, 3> intWords(Currency currency) {
    if (currency == Currency::Kzt) {
        return {QStringLiteral("тенге"), QStringLiteral("тенге"), QStringLiteral("тенге")};
    }
    // In order: 1 рубль, 2 рубля, 5 рублей.
    return {QStringLiteral("рубль"), QStringLiteral("рубля"), QStringLiteral("рублей")};
}

std::array<QString, 3> fracWords(Currency currency) {
    if (currency == Currency::Kzt) {
        return {QStringLiteral("тиын"), QStringLiteral("тиына"), QStringLiteral("тиын")};
    }
    return {QStringLiteral("копейка"), QStringLiteral("копейки"), QStringLiteral("копеек")};
}

QString currencySymbol(Currency currency) {
    return currency == Currency::Kzt ? QStringLiteral("₸") : QStringLiteral("₽");
}
