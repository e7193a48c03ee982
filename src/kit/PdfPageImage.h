#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;
class QPdfDocument;

// The grey a PDF's pages are shown on.
QColor pdfBackgroundColor();

// One page of a PDF as shown on screen: rendered again only when its size in pixels changes.
class PdfPageImage {
public:
    // Draws the page on white into rect (logical pixels) at the given device pixel ratio.
    void draw(QPainter& painter, QPdfDocument& document, int page, const QRectF& rect, qreal ratio);
    // Forgets the image, for a document whose content changed.
    void clear() { m_image = QImage(); }

private:
    QImage m_image;
};
