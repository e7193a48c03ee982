#pragma once

// The texts the invoice editor derives from the stored invoice, and the reading of typed numbers.

#include "model/AppData.h"

#include <QList>
#include <QString>

namespace InvoiceEditorTexts {

// The formatted amount, a blank and "₸" for tenge, "₽" otherwise.
QString amount(double value, Currency currency);

// "Итого: …   НДС: …   К оплате: …", «Итого» being the lines' sum; the VAT part only for rates that
// charge VAT, named "В том числе НДС 20%" for the rates included in the prices.
QString totals(const Invoice& invoice, Currency currency);

enum class PaymentTone { Waiting, Paid, Partial };
struct PaymentLine {
    QString text;
    PaymentTone tone = PaymentTone::Waiting;
};
PaymentLine payments(const Invoice& invoice, Currency currency);

QString termsText(qint64 days);
QString validText(qint64 days);

// A quantity or price as typed: spaces and no-break spaces dropped, "," read as "."; the whole text
// must be a decimal number. Unreadable, negative or non-finite: 0.
double cellNumber(const QString& text);

// The counterparty's name, or "(без названия)" when it is empty.
QString displayName(const Counterparty& counterparty);
// Customers first, then those marked as not clients; each group in stored order.
QList<Counterparty> pickerCounterparties(const QList<Counterparty>& all);
// The first entry whose display name equals the trimmed text exactly; none when the text names none.
std::optional<Counterparty> namedCounterparty(const QList<Counterparty>& list, const QString& text);
// The entries whose lower-cased name or whose INN contains the trimmed, lower-cased query; all for
// an empty query.
QList<Counterparty> counterpartyMatches(const QList<Counterparty>& list, const QString& query);
QList<Item> itemMatches(const QList<Item>& items, const QString& query);
// A picker row: the display name, and " · не клиент" for a counterparty marked as not a client.
QString counterpartyRowTitle(const Counterparty& counterparty);
// A picker row: name, unit and price (as money) separated by " · ".
QString itemRowTitle(const Item& item);

// Why no new number can be given: the largest invoice number is at the end of the 64-bit range.
QString numberingExhausted();

} // namespace InvoiceEditorTexts
