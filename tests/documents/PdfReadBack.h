#pragma once

// Reads a rendered PDF back through real readers: poppler's pdftotext -bbox for words and their
// boxes, Qt PDF for the page count and sizes, and the raw content for drawing operators.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct PdfWord {
    int page = 0; // 0-based
    QString text;
    QRectF box; // points, y down from the top edge
};

struct PdfReadBack {
    QList<QSizeF> pageSizes;
    QList<PdfWord> words;

    int pageCount() const { return int(pageSizes.size()); }
    // All words of one page joined by spaces, in reading order.
    QString pageText(int page) const;
    QString allText() const;
    // Words equal to `text`, on any page.
    QList<PdfWord> find(const QString& text) const;
    // The first word equal to `text`; an empty word with page -1 when absent.
    PdfWord first(const QString& text) const;
};

PdfReadBack readPdf(const QByteArray& pdf);

// One image placed on a page, as poppler's pdfimages -list reports it.
struct PdfImage {
    int page = 0; // 0-based
    int width = 0;
    int height = 0;
    double xPpi = 0; // pixels per inch where the page shows it
    double yPpi = 0;
};
QList<PdfImage> pdfImages(const QByteArray& pdf);
// The media boxes as written in the file ("[ 0 0 595.28 841.89 ]").
QStringList mediaBoxes(const QByteArray& pdf);
// The uncompressed page content and resources (qpdf-free: inflates every Flate stream).
QByteArray inflatedStreams(const QByteArray& pdf);
// Text over text in a one-page document as pdftotext's boxes and the page's own stroke operators
// show it: two words overlapping by more than a quarter of the lower one's height (and half a point
// across), or a stroked line through the middle 70 % of a word's box. "a / b" and "rule / a".
QStringList textOverText(const QByteArray& pdf);
