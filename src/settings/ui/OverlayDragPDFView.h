#pragma once

#include "kit/PdfPageImage.h"
#include "settings/ui/OverlayKind.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// The first page of a PDF drawn to fit the view; a press near an overlay picks it up and dragging
// reports each step in millimetres (dx to the right, dy upwards).
class OverlayDragPDFView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPointsPerMM = 2.8346456693;

    explicit OverlayDragPDFView(QWidget* parent = nullptr);

    std::function<std::optional<OverlayKind>(QPointF)> hitTest;
    std::function<void(OverlayKind, double, double)> onDrag;

    // Shows the PDF; empty data shows no page.
    void setDocumentData(const QByteArray& pdf);
    bool hasPage() const;
    // The widget position of a point in millimetres from the page's top-left corner; and back.
    QPointF widgetPoint(QPointF mm) const;
    std::optional<QPointF> mmPoint(QPointF widgetPos) const;
    std::optional<OverlayKind> dragKind() const { return m_dragKind; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Where the page is drawn; empty without a page.
    QRectF pageRect() const;

    QByteArray m_data;
    QBuffer m_buffer;
    QPdfDocument m_document;
    PdfPageImage m_page;
    std::optional<OverlayKind> m_dragKind;
    QPointF m_lastMM;
};
