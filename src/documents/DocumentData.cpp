/*
 * Picks out of the stored data what a document prints: its buyer, the invoices of one
 * organisation, and the stamp, signature and logo images. The lookups scan the lists afresh on
 * each call and keep nothing. Images go from a settings entry through `pathOf` to a cache of
 * decoded files that all threads share.
 */
#include "documents/DocumentData.h"

#include "model/ImageFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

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

QList<Invoice> invoicesOf(const AppData& data, const Organization& org) {
    QList<Invoice> result;
    for (const Invoice& invoice : data.invoices) {
        // The organisation the invoice's own documents print.
        if (data.organizationFor(invoice.organizationId).id == org.id)
            result.append(invoice);
    }
    return result;
}

namespace {

// A decoded image and the file it came from, as it was when read.
struct DecodedImage {
    qint64 size = -1;
    QDateTime modified;
    QImage image;
};

// Each file is decoded once and reused while its size and modification time stay the same.
QImage decodedImage(const QString& path) {
    static QMutex mutex;
    static QHash<QString, DecodedImage> cache;
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Size and time are taken before decoding, so a file replaced in between is stored under its
    // old values and decoded again at the next call.
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        const QMutexLocker lock(&mutex);
        const auto found = cache.constFind(path);
        if (found != cache.cend() && found->size == size && found->modified == modified)
            return found->image;
    }
    // Decoding runs outside the lock so that other threads are not held up; two that miss together
    // both decode, and the later insert stays.
    const QImage image = readImageFile(path, true);
    const QMutexLocker lock(&mutex);
    // A failed read is not remembered, so the next call tries the file again.
    if (image.isNull())
        cache.remove(path);
    else
        cache.insert(path, {size, modified, image});
    return image;
}

} // namespace

QImage overlayImage(const OverlaySettings& overlay, const std::function<QString(const QString&)>& pathOf) {
    if (!overlay.imageFileName)
        return {};
    const QString path = pathOf(*overlay.imageFileName);
    if (path.isEmpty())
        return {};
    return decodedImage(path);
}

InvoicePDF::OverlayImages overlayImages(const AppSettings& settings,
                                        const std::function<QString(const QString&)>& pathOf) {
    return {overlayImage(settings.stamp, pathOf), overlayImage(settings.signature, pathOf),
            overlayImage(settings.logo, pathOf)};
}

} // namespace DocumentData
