#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class VatRate { None, Zero, R10, R20, R22, Inside10, Inside20, Inside22 };
enum class InvoiceStatus { Draft, Sent, PartiallyPaid, Paid };
enum class Currency { Rub, Kzt };

QString toText(VatRate rate);
std::optional<VatRate> vatRateFromText(const QString& text);
const QList<VatRate>& allVatRates();
// True for the rates whose VAT is included in the prices.
bool includedInSum(VatRate rate);
// The factor of the VAT on top (0.2 for 20%), or 0 for the other rates.
double vatOnTopFactor(VatRate rate);
// The divisor of the included VAT (1.2 for 20%), or 0 for the other rates.
double includedVatDivisor(VatRate rate);

QString toText(InvoiceStatus status);
std::optional<InvoiceStatus> invoiceStatusFromText(const QString& text);
const QList<InvoiceStatus>& allInvoiceStatuses();

QString toText(Currency currency);
const QList<Currency>& allCurrencies();
// Word forms for one, a few (2-4) and many.
std::array<QString, 3> intWords(Currency currency);
std::array<QString, 3> fracWords(Currency currency);
QString currencySymbol(Currency currency);
