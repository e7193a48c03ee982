#pragma once

#include "bank/SalesChart.h"
#include "bank/ui/ChartMarkers.h"

#include <QImage>
#include <QLineF>
#include <QUuid>
#include <QWidget>

class QPainter;

#include <functional>
#include <optional>

// The sales chart: each issued invoice's total (blue) and paid part (green) over time, the awaited
// band between them, the average invoice, an amount grid and date ticks. The invoice nearest the
// pointer is ringed and reported; a click on it picks it. By keyboard the arrow keys move the ring
// from point to point and Return picks the ringed one; a screen reader reads the points as the
// chart's children.
class PaymentsChartView : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsChartView(QWidget* parent = nullptr);

    std::function<void(const QUuid&)> onPick;
    std::function<void(const std::optional<SalesChart::Point>&)> onHover;

    // Points anew from the store; positions and hover are dropped.
    void reload();
    const QList<SalesChart::Point>& points() const { return m_points; }
    std::optional<QUuid> hoverId() const { return m_hoverId; }
    // The chart's point under a widget position (y down), after laying out for the current size.
    std::optional<SalesChart::Point> pointAt(const QPointF& position);
    // Where the point's marker is, in widget coordinates, after laying out for the current size.
    QRectF markerRect(qsizetype index);
    // Rings the point (as the pointer does) and tells a screen reader.
    void ring(qsizetype index);
    void pick(const QUuid& invoiceId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // What the lines and the band reduce to for the laid-out positions, in widget coordinates; kept
    // until the data, the size or the device's pixel ratio change.
    struct Drawing {
        double ratio = 1.0;
        QList<QLineF> paid;
        QList<QLineF> total;
        QImage band;
    };

    void layOut();
    void paintLines(QPainter& painter);
    void paintFocus(QPainter& painter) const;
    const Drawing& drawing();
    void hover(const std::optional<SalesChart::Point>& point);

    QList<SalesChart::Point> m_points;
    SalesChart::Layout m_layout;
    std::optional<QUuid> m_hoverId;
    std::optional<Drawing> m_drawing;
    ChartMarkers m_markers;
};
