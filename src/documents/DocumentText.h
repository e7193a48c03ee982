#pragma once

// Short texts that several documents print alike.

#include "model/Enums.h"
#include "model/Invoice.h"

#include <QString>
#include <QStringList>

namespace DocumentText {

// "ИНН …" and "КПП …", each only when its value is not empty.
QStringList innKppParts(const QString& inn, const QString& kpp);

// The rate's percentage, on top or included alike ("20%"); "0%" for a 0% rate and for no VAT.
QString vatPercent(VatRate rate);

// What «Итого» prints under the lines, in every document and in the editor: the lines' sum. With
// the VAT on top (or none) that is the amount without VAT; with the VAT included, the total.
double linesTotal(const Invoice& invoice);

// "В том числе НДС 20%" for the rates included in the prices; empty for the others.
QString includedVatLabel(VatRate rate);

} // namespace DocumentText
