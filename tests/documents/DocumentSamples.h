#pragma once

// Records for document tests.

#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Organization.h"

#include <QImage>

namespace DocumentSamples {

// The system's own sample organisation and counterparty (model/Samples.h).
Organization company();
Counterparty buyer();
// The buyer with a long name, an address of the «вн. тер. г.» kind and bank details: three lines of
// the note's head.
Counterparty longBuyer();
// A line without a unit.
InvoiceLine line(const QString& name, double qty, double price);
// An invoice of `lines` lines dated 5 March 2025, 12:00 Moscow time.
Invoice invoice(int lines, VatRate rate = VatRate::R20);
// Invoices that stress the money rules, dated 1 December 2025, numbered 12 and 13:
// 12: sixty lines at 20 % on top (0,333 quantities, half-kopeck prices, names with «» "" <&>) whose
//     per-line VAT overshoots the invoice's by ten kopecks;
// 13: six lines with 20 % included summing to 2 260,73 (1 883,94 without VAT), prices of fractions of a
//     kopeck among them.
Invoice stressInvoice12();
Invoice stressInvoice13();
// Lines whose price has fractions of a kopeck, and one of whole kopecks, with the price and amount
// texts a document must print for them.
struct PricedLine {
    const char16_t* name;
    double qty;
    double price;
    const char* priceText;
    const char* amountText;
};
QList<PricedLine> pricedLines();
// A solid image, `width` x `height` pixels.
QImage solidImage(int width, int height, QColor color);

} // namespace DocumentSamples
