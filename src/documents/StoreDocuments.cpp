/*
 * Gathers from the store what drawing an invoice needs: settings, organisation, buyer and overlay
 * images, whose paths the store resolves by name. renderInvoicePDF hands these to
 * InvoicePDF::render, taking the images from overlayImages.
 */
#include "documents/StoreDocuments.h"

#include "documents/DocumentData.h"
#include "model/Store.h"

namespace StoreDocuments {

InvoicePDF::OverlayImages overlayImages(const Store& store) {
    return DocumentData::overlayImages(store.data().settings,
                                       [&store](const QString& name) { return store.imagePath(name); });
}

InvoicePDF::RenderedInvoice renderInvoicePDF(const Store& store, const Invoice& invoice) {
    const AppData& data = store.data();
    return InvoicePDF::render(invoice, data.organizationFor(invoice.organizationId), data.settings,
                              DocumentData::buyerOf(data, invoice), overlayImages(store));
}

} // namespace StoreDocuments
