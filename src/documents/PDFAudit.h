#pragma once

// The layout self-check: every invoice is rendered and read back, and each line's cell texts must
// stand inside their table columns.

#include "documents/InvoicePDF.h"
#include "model/AppData.h"

#include <QHash>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

namespace PDFAudit {

// One occurrence of a searched text: the united box of its pieces on each page it lies on.
struct Match {
    QList<QPair<int, QRectF>> pages;
};

// One word of a page's text and its box, in points from the page's top left corner.
struct Word {
    int page = 0;
    QString text;
    QRectF box;
};

// The words of every page, read once, with the places of each word text.
struct TextLayer {
    bool readable = false; // a PDF of at least one page
    QList<Word> words;     // page by page, in reading order
    QHash<QString, QList<qsizetype>> places;
};

// Reads each page's words with their boxes in one pass of poppler's text reader, which splits words
// at no-break spaces too.
TextLayer readText(const QByteArray& pdf);

// The occurrences of `text` as whole consecutive words of one page, case-sensitive; a no-break space
// separates words as a space does. A text of one word is also found wrapped at its hyphens, its
// pieces on consecutive lines («Северо-» / «Западный»), as one match over all its pieces.
QList<Match> search(const TextLayer& layer, const QString& text);

// True when some page box of some match lies within [left − 1.5, right + 1.5].
bool insideColumn(const QList<Match>& matches, double left, double right);

// Where text is printed over text: a word whose box overlaps another's by more than a quarter of
// the lower box's height (and half a point across), or a stroked line (`lines`, page by page)
// running through a word's box away from its top and bottom 15 %. One line each, with the page.
QStringList overprints(const TextLayer& layer, const QList<QList<QLineF>>& lines);

// Checks every invoice of the data (rendered without a logo, with the given stamp and signature)
// and its TORG-12 note: cells in their columns, no text over text, no text cut at its box (as each
// render reports it); printing
// each finding and then the summary line through `print`. Returns 0 when nothing was
// found, else 1.
int run(const AppData& data, const InvoicePDF::OverlayImages& images,
        const std::function<void(const QString&)>& print);

} // namespace PDFAudit
