/*
 * Turns invoice data into names for files and print jobs, with a fixed fallback when there is no
 * invoice. PDF names pass through safeComponent, which splits off the extension, cleans and
 * shortens the stem, then joins the two again.
 */
#include "app/invoices/InvoiceFileNames.h"

#include "model/FileNames.h"
#include "model/Store.h"

namespace InvoiceFileNames {

QString safeComponent(const QString& name) {
    QString safe = fileSafeName(name);
    safe.replace(QLatin1Char('\\'), QLatin1Char('_'));
    qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // A suffix counts as an extension only up to 10 characters with its dot. ".pdf" alone has its
    // dot at 0, so it is all stem and becomes "pdf".
    if (dot <= 0 || safe.size() - dot > 10) {
        dot = safe.size();
    }
    const QString extension = safe.mid(dot);
    QString stem = safe.left(dot);
    while (stem.startsWith(QLatin1Char('.'))) {
        stem.remove(0, 1);
    }
    stem = stem.trimmed();
    if (stem.isEmpty()) {
        stem = QStringLiteral("Счёт");
    }
    // With ".pdf" the stem gets 116 characters. An extension takes 10 at most, so room is at least
    // 110 and the cut stem is never empty when back() is read.
    const qsizetype room = kMaxNameLength - extension.size();
    if (stem.size() > room) {
        stem.truncate(room);
        // Never leave half of a surrogate pair at the cut.
        if (stem.back().isHighSurrogate()) {
            stem.chop(1);
        }
    }
    return stem + extension;
}

QString pdfName(const Store& store, const Invoice* invoice) {
    return safeComponent(invoice ? store.invoicePDFName(*invoice) : QStringLiteral("Счёт.pdf"));
}

QString jobTitle(const Store& store, const Invoice* invoice) {
    if (!invoice) {
        return QStringLiteral("Счёт");
    }
    const std::optional<Counterparty> cp = store.counterparty(invoice->counterpartyId);
    return QStringLiteral("Счёт ") + invoice->number + QStringLiteral(" — ") +
           (cp ? cp->name : QStringLiteral("контрагент"));
}

} // namespace InvoiceFileNames
