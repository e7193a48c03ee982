/*
 * Draws the first page of an in-memory PDF and turns mouse positions into page millimetres.
 * Painting and both conversions take their geometry from pageRect(), so they agree at any widget
 * size. A press asks hitTest what lies there, and later moves pass their steps to onDrag.
 */
#include "settings/ui/OverlayDragPDFView.h"

#include <QMouseEvent>
#include <QPainter>

OverlayDragPDFView::OverlayDragPDFView(QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, pdfBackgroundColor());
    setPalette(palette);
    setAccessibleName(QStringLiteral("Предпросмотр счёта"));
}

void OverlayDragPDFView::setDocumentData(const QByteArray& pdf) {
    // The document reads from m_buffer while loaded, so it is closed before the buffer and the
    // bytes are replaced.
    m_document.close();
    m_buffer.close();
    m_data = pdf;
    m_page.clear();
    if (!m_data.isEmpty()) {
        m_buffer.setData(m_data);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
    }
    update();
}

bool OverlayDragPDFView::hasPage() const {
    return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0;
}

QRectF OverlayDragPDFView::pageRect() const {
    if (!hasPage()) {
        return {};
    }
    const QSizeF page = m_document.pagePointSize(0);
    // The smaller ratio makes the whole page fit: 600 by 800 points in a 1200 by 800 view gives
    // scale 1 and 300 pixels free on each side.
    const double scale = std::min(width() / page.width(), height() / page.height());
    const QSizeF shown = page * scale;
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

QPointF OverlayDragPDFView::widgetPoint(QPointF mm) const {
    const QRectF rect = pageRect();
    const double scale = rect.width() / m_document.pagePointSize(0).width();
    return rect.topLeft() + mm * kPointsPerMM * scale;
}

std::optional<QPointF> OverlayDragPDFView::mmPoint(QPointF widgetPos) const {
    const QRectF rect = pageRect();
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    const double scale = rect.width() / m_document.pagePointSize(0).width();
    return (widgetPos - rect.topLeft()) / scale / kPointsPerMM;
}

void OverlayDragPDFView::paintEvent(QPaintEvent*) {
    const QRectF rect = pageRect();
    if (rect.isEmpty()) {
        return;
    }
    QPainter painter(this);
    m_page.draw(painter, m_document, 0, rect, devicePixelRatioF());
}

void OverlayDragPDFView::mousePressEvent(QMouseEvent* event) {
    // A picked kind lasts until the next press; there is no release handler.
    m_dragKind.reset();
    const std::optional<QPointF> mm = mmPoint(event->position());
    if (mm && hitTest) {
        m_dragKind = hitTest(*mm);
    }
    if (m_dragKind) {
        m_lastMM = *mm;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OverlayDragPDFView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<QPointF> mm = mmPoint(event->position());
    if (!m_dragKind || !mm) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (onDrag) {
        // Widget y grows downwards, so it is reversed: moving from 50 mm to 47 mm reports +3.
        onDrag(*m_dragKind, mm->x() - m_lastMM.x(), m_lastMM.y() - mm->y());
    }
    m_lastMM = *mm;
    event->accept();
}
