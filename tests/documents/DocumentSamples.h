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
// A line without a unit.
InvoiceLine line(const QString& name, double qty, double price);
// An invoice of `lines` lines dated 5 March 2025, 12:00 Moscow time.
Invoice invoice(int lines, VatRate rate = VatRate::R20);
// A solid image, `width` x `height` pixels.
QImage solidImage(int width, int height, QColor color);

} // namespace DocumentSamples
