#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>

class QPainter;

// The sales chart's point markers, each drawn once into a small image per quarter-pixel offset and
// then stamped at the points: a stamp costs a fraction of drawing its circles anew, and it lands
// within an eighth of a device pixel of where the circles would be.
class ChartMarkers {
public:
    enum Kind { PaidDot, TotalPaid, TotalPartly, TotalUnpaid, KindCount };

    // Stamps the marker centred at `centre`, in the painter's coordinates (no transform but the
    // device's scale).
    void draw(QPainter& painter, Kind kind, const QPointF& centre);

private:
    static constexpr int kPhases = 4;
    // Half the side of each image, in device pixels.
    int half() const;
    void build(double ratio);
    QImage image(Kind kind, int phaseX, int phaseY) const;

    double m_ratio = 0.0;
    std::array<std::array<QImage, kPhases * kPhases>, KindCount> m_images;
};
