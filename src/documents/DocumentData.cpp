#include "documents/DocumentData.h"

#include "model/ImageFile.h"

namespace DocumentData {

std::optional<Counterparty> buyerOf(const AppData& data, const Invoice& invoice) {
    if (!invoice.counterpartyId)
        return std::nullopt;
    for (const Counterparty& cp : data.counterparties) {
        if (cp.id == *invoice.counterpartyId)
            return cp;
    }
    return std::nullopt;
}

QImage overlayImage(const OverlaySettings& overlay, const std::function<QString(const QString&)>& pathOf) {
    if (!overlay.imageFileName)
        return {};
    const QString path = pathOf(*overlay.imageFileName);
    if (path.isEmpty())
        return {};
    return readImageFile(path, true);
}

InvoicePDF::OverlayImages overlayImages(const AppSettings& settings,
                                        const std::function<QString(const QString&)>& pathOf) {
    return {overlayImage(settings.stamp, pathOf), overlayImage(settings.signature, pathOf),
            overlayImage(settings.logo, pathOf)};
}

} // namespace DocumentData
