/*
 * Keeps the rendered page and compares only its pixel size, so another page or changed content
 * needs clear() or a fresh object first.
 */
#include "kit/PdfPageImage.h"

#include <QPainter>
#include <QPdfDocument>

QColor pdfBackgroundColor() {
    return QColor::fromRgbF(0.92f, 0.92f, 0.92f);
}

void PdfPageImage::draw(QPainter& painter, QPdfDocument& document, int page, const QRectF& rect,
                        qreal ratio) {
    const QSize pixels = (rect.size() * ratio).toSize();
    if (m_image.size() != pixels) {
        m_image = document.render(page, pixels);
        // At ratio 2, a rect 300 wide is rendered 600 pixels wide and still covers 300 logical
        // pixels.
        m_image.setDevicePixelRatio(ratio);
    }
    painter.fillRect(rect, Qt::white);
    painter.drawImage(rect.topLeft(), m_image);
}
