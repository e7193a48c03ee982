#pragma once

// Page work on finished PDF data through qpdf: choosing pages and writing a document plainly, with
// the pages' content kept as it is (text, vectors, fonts).

#include <QByteArray>
#include <QLineF>
#include <QList>

#include <optional>

namespace PdfPages {

// The number of pages; none when the data is not a readable PDF.
std::optional<int> pageCount(const QByteArray& pdf);

// The document written again without document information (no Info dictionary, no XMP metadata),
// and with a page's transparency group only on pages that draw something transparent, so that a
// printer's chain does not flatten plain pages into images. None when the data is not a readable PDF.
std::optional<QByteArray> tidy(const QByteArray& pdf);

// A tidied document of the given pages (0-based, ascending, each once), in order. None when a page
// is not in the document, the list is empty or not ascending, or the data is not a readable PDF.
std::optional<QByteArray> select(const QByteArray& pdf, const QList<int>& pages);

// A tidied document of the pages `count` times: one whole copy after another when `collate`, else
// each page `count` times before the next. None when `count` is below 1 or the data is not a
// readable PDF.
std::optional<QByteArray> copies(const QByteArray& pdf, int count, bool collate);

// Whether something on the page is drawn with transparency: a constant alpha below 1, a blend mode
// other than Normal, a soft mask, an image with a soft mask or a transparency group of its own,
// wherever it lies in the page's resources. None when the page is not in a readable PDF.
std::optional<bool> drawsTransparency(const QByteArray& pdf, int page);

// The straight segments each page strokes, in points from the page's top left corner, page by
// page: lines and the sides of rectangles, through the page's transformations. Curves and filled
// or clipping paths are left out. None when the data is not a readable PDF.
std::optional<QList<QList<QLineF>>> strokedLines(const QByteArray& pdf);

} // namespace PdfPages
