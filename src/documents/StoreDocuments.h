#pragma once

// Documents of the store's own data, with the overlay images of its data folder.

#include "documents/InvoicePDF.h"

class Store;

namespace StoreDocuments {

InvoicePDF::OverlayImages overlayImages(const Store& store);

// The invoice exactly as InvoicePDF::render draws it, with the store's organisation, settings,
// buyer and overlay images (the e-mail attachment).
InvoicePDF::RenderedInvoice renderInvoicePDF(const Store& store, const Invoice& invoice);

} // namespace StoreDocuments
