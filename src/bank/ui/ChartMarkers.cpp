/*
 * Renders each marker kind in advance at sixteen sub-pixel offsets, then paints a point by copying
 * the image with the nearest offset. draw() is the way in: when the device's scale differs from
 * the one the images were made for, build() refills the whole table through image(). The first
 * draw does so too, since m_ratio starts at 0.
 */
#include "bank/ui/ChartMarkers.h"

#include "bank/ui/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace {

// The widest marker: the white ring under a total's status dot, 10 across.
constexpr double kWidest = 10.0;

} // namespace

int ChartMarkers::half() const {
    // At scale 1 this is 5 + 2 = 7, a 14-pixel image. The spare 2 pixels take the shift of up to
    // 3/4 and the soft edge.
    return int(std::ceil(kWidest / 2 * m_ratio)) + 2;
}

QImage ChartMarkers::image(Kind kind, int phaseX, int phaseY) const {
    const int side = 2 * half();
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(half() + double(phaseX) / kPhases, half() + double(phaseY) / kPhases);
    const auto circle = [&](const QColor& colour, double diameter) {
        painter.setBrush(colour);
        painter.drawEllipse(centre, diameter / 2 * m_ratio, diameter / 2 * m_ratio);
    };
    if (kind == PaidDot) {
        circle(SystemColors::green(), 5);
    } else {
        circle(Qt::white, kWidest);
        circle(kind == TotalPaid     ? SystemColors::green()
               : kind == TotalPartly ? SystemColors::orange()
                                     : SystemColors::red(),
               7);
    }
    painter.end();
    // Set after painting; set earlier, it would scale the circles a second time.
    image.setDevicePixelRatio(m_ratio);
    return image;
}

void ChartMarkers::build(double ratio) {
    m_ratio = ratio;
    for (int kind = 0; kind < KindCount; ++kind) {
        for (int phase = 0; phase < kPhases * kPhases; ++phase) {
            m_images[kind][phase] = image(Kind(kind), phase % kPhases, phase / kPhases);
        }
    }
}

void ChartMarkers::draw(QPainter& painter, Kind kind, const QPointF& centre) {
    const double ratio = painter.device()->devicePixelRatio();
    if (ratio != m_ratio) {
        build(ratio);
    }
    // The nearest quarter of a device pixel.
    const double x = std::round(centre.x() * ratio * kPhases) / kPhases;
    const double y = std::round(centre.y() * ratio * kPhases) / kPhases;
    const double left = std::floor(x);
    const double top = std::floor(y);
    // With x = 10.75 and y = 4.25 this is 1 * 4 + 3 = 7, which build() unpacks as 7 % 4 = 3 and 7
    // / 4 = 1.
    const int phase = int((y - top) * kPhases) * kPhases + int((x - left) * kPhases);
    painter.drawImage(QPointF((left - half()) / ratio, (top - half()) / ratio), m_images[kind][phase]);
}
