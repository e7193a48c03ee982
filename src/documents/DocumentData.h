#pragma once

// What the document renderers are handed from the stored data.

#include "documents/InvoicePDF.h"
#include "model/AppData.h"

#include <QImage>

#include <functional>
#include <optional>

namespace DocumentData {

// The invoice's counterparty, when it has one that still exists.
std::optional<Counterparty> buyerOf(const AppData& data, const Invoice& invoice);

// The invoices whose documents carry `org`, in stored order: those of the organisation, and for the
// default organisation also those without one (or whose organisation is gone). An act between
// `org` and a counterparty counts only these.
QList<Invoice> invoicesOf(const AppData& data, const Organization& org);

// The overlay's image from the data folder; null when no file is named or it cannot be read.
// `pathOf` turns a stored file name into a path (empty for a name that is not a plain file name).
QImage overlayImage(const OverlaySettings& overlay, const std::function<QString(const QString&)>& pathOf);
InvoicePDF::OverlayImages overlayImages(const AppSettings& settings,
                                        const std::function<QString(const QString&)>& pathOf);

} // namespace DocumentData
