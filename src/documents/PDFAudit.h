#pragma once

// The layout self-check: every invoice is rendered and read back, and each line's cell texts must
// stand inside their table columns.

#include "documents/InvoicePDF.h"
#include "model/AppData.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPdfDocument;

namespace PDFAudit {

// One occurrence of a searched text: the united box of its pieces on each page it lies on.
struct Match {
    QList<QPair<int, QRectF>> pages;
};

// Exact, case-sensitive search of the whole document.
QList<Match> search(QPdfDocument& document, const QString& text);

// True when some page box of some match lies within [left − 1.5, right + 1.5].
bool insideColumn(const QList<Match>& matches, double left, double right);

// Checks every invoice of the data (rendered without a logo, with the given stamp and signature),
// printing each finding and then the summary line through `print`. Returns 0 when nothing was
// found, else 1.
int run(const AppData& data, const InvoicePDF::OverlayImages& images,
        const std::function<void(const QString&)>& print);

} // namespace PDFAudit
