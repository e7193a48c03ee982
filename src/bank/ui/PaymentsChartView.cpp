#include "bank/ui/PaymentsChartView.h"

#include "bank/ui/SystemColors.h"
#include "model/Money.h"
#include "model/Store.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The chart's sizes are in device-independent pixels, so its text is sized in pixels too: the labels
// fit the margins they are laid out in.
QFont sized(QFont font, double pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(qRound(pixels));
    font.setWeight(weight);
    return font;
}

// The chart's coordinates have y growing upwards; the painter's grow downwards.
class Flip {
public:
    explicit Flip(double height)
        : m_height(height) {}
    QPointF operator()(double x, double y) const { return {x, m_height - y}; }
    // A rectangle given by its lower-left corner in chart coordinates.
    QRectF rect(double x, double y, double w, double h) const { return {x, m_height - y - h, w, h}; }

private:
    double m_height;
};

} // namespace

PaymentsChartView::PaymentsChartView(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(200, 150);
}

void PaymentsChartView::reload() {
    m_points = SalesChart::points(Store::shared()->data());
    m_hoverId.reset();
    m_layout.size = QSizeF();
    update();
}

void PaymentsChartView::layOut() {
    SalesChart::layOut(m_points, m_layout, QSizeF(size()));
}

std::optional<SalesChart::Point> PaymentsChartView::pointAt(const QPointF& position) {
    layOut();
    const std::optional<qsizetype> index =
        SalesChart::hitTest(m_points, m_layout, QPointF(position.x(), height() - position.y()));
    return index ? std::optional<SalesChart::Point>(m_points.at(*index)) : std::nullopt;
}

void PaymentsChartView::hover(const std::optional<SalesChart::Point>& point) {
    const std::optional<QUuid> id = point ? std::optional<QUuid>(point->invId) : std::nullopt;
    if (id == m_hoverId) {
        return;
    }
    m_hoverId = id;
    update();
    if (onHover) {
        onHover(point);
    }
}

void PaymentsChartView::mouseMoveEvent(QMouseEvent* event) {
    hover(pointAt(event->position()));
}

void PaymentsChartView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_hoverId) {
        hover(std::nullopt);
    }
}

void PaymentsChartView::mousePressEvent(QMouseEvent* event) {
    if (const std::optional<SalesChart::Point> point = pointAt(event->position()); point && onPick) {
        onPick(point->invId);
    }
}

void PaymentsChartView::paintEvent(QPaintEvent*) {
    layOut();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Flip at(height());
    const QPalette& pal = palette();
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    const QColor separator = withAlpha(pal.color(QPalette::WindowText), 0.1);
    const QColor tertiary = withAlpha(pal.color(QPalette::WindowText), 0.26);
    const QRectF plot = m_layout.plot;
    const Currency currency = Store::shared()->data().settings.currency;

    if (m_points.isEmpty() || !m_layout.drawable()) {
        painter.setFont(sized(font(), 12));
        painter.setPen(secondary);
        painter.drawText(at.rect(0, height() / 2.0 - 8, width(), 16), Qt::AlignCenter,
                         m_points.isEmpty() ? QStringLiteral("Пока нет ни одного выставленного счёта")
                                            : QStringLiteral("Окно слишком маленькое для графика"));
        return;
    }

    // Amount grid.
    const double step = SalesChart::gridStep(m_layout.niceMax);
    const QFont small = sized(font(), 9.5);
    painter.setFont(small);
    for (double v = 0; v <= m_layout.niceMax + 0.001 * step; v += step) {
        const double y = m_layout.yOf(v);
        if (v > 0) {
            painter.setPen(QPen(separator, 1));
            painter.drawLine(at(plot.left(), y), at(plot.right(), y));
        }
        const QString label = v == 0 ? QStringLiteral("0") : SalesChart::amount(v, currency);
        const double w = painter.fontMetrics().horizontalAdvance(label);
        painter.setPen(secondary);
        painter.drawText(at.rect(plot.left() - 8 - w, y - 5, w, 12), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    // Date ticks.
    for (const SalesChart::XTick& tick : SalesChart::xTicks(m_points)) {
        const double x = m_layout.xOf(tick.at);
        if (x <= plot.left() + 2 || x >= plot.right() - 2) {
            continue;
        }
        painter.setPen(QPen(withAlpha(separator, separator.alphaF() * 0.6), 1));
        painter.drawLine(at(x, plot.top()), at(x, plot.bottom()));
        painter.setPen(secondary);
        painter.drawText(at.rect(x - 42, plot.top() - 28, 84, 12), Qt::AlignCenter, tick.label);
    }
    painter.setPen(QPen(tertiary, 1));
    painter.drawLine(at(plot.left(), plot.top()), at(plot.right(), plot.top()));

    if (m_points.size() >= 2) {
        QPainterPath band;
        band.moveTo(at(m_points.first().x, m_points.first().yTotal));
        QPolygonF paid;
        QPolygonF total;
        for (const SalesChart::Point& p : m_points) {
            band.lineTo(at(p.x, p.yTotal));
            paid << at(p.x, p.yPaid);
            total << at(p.x, p.yTotal);
        }
        for (auto p = m_points.crbegin(); p != m_points.crend(); ++p) {
            band.lineTo(at(p->x, p->yPaid));
        }
        band.closeSubpath();
        painter.fillPath(band, withAlpha(SystemColors::red(), 0.1));
        painter.setPen(QPen(SystemColors::green(), 1.5));
        painter.drawPolyline(paid);
        painter.setPen(QPen(SystemColors::blue(), 1.5));
        painter.drawPolyline(total);
    }

    double sum = 0.0;
    for (const SalesChart::Point& p : m_points) {
        sum += p.total;
    }
    const double average = sum / static_cast<double>(m_points.size());
    const double avgY = m_layout.yOf(average);
    QPen dashed(SystemColors::blue(), 1.5);
    dashed.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(dashed);
    painter.drawLine(at(plot.left(), avgY), at(plot.right(), avgY));

    const auto hovered = std::find_if(m_points.cbegin(), m_points.cend(),
                                      [&](const SalesChart::Point& p) { return p.invId == m_hoverId; });
    if (hovered != m_points.cend()) {
        QPen pen(withAlpha(tertiary, 0.9), 1);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.drawLine(at(hovered->x, plot.top()),
                         at(hovered->x, std::max(hovered->yTotal, hovered->yPaid)));
    }

    const QFont numbers = sized(font(), 8.5);
    for (const SalesChart::Point& p : m_points) {
        const QColor status = p.paid >= p.total - kHalfKopeck ? SystemColors::green()
                              : p.paid > kHalfKopeck          ? SystemColors::orange()
                                                              : SystemColors::red();
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::green());
        painter.drawEllipse(at(p.x, p.yPaid), 2.5, 2.5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(at(p.x, p.yTotal), 5, 5);
        painter.setBrush(status);
        painter.drawEllipse(at(p.x, p.yTotal), 3.5, 3.5);
        painter.setBrush(Qt::NoBrush);
        if (p.invId == m_hoverId) {
            painter.setPen(QPen(pal.color(QPalette::WindowText), 1.5));
            painter.drawEllipse(at(p.x, p.yTotal), 7, 7);
        }
        if (m_layout.showNumbers) {
            painter.setFont(numbers);
            painter.setPen(secondary);
            painter.drawText(at.rect(p.x - 24, plot.top() - 14, 48, 11), Qt::AlignCenter,
                             QStringLiteral("№") + p.number);
        }
    }

    const QString label = QStringLiteral("средний чек ") + SalesChart::amount(average, currency);
    painter.setFont(sized(font(), 10, QFont::DemiBold));
    const QSizeF text = painter.fontMetrics().size(Qt::TextSingleLine, label);
    const double x = plot.center().x() - text.width() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::white, 0.88));
    painter.drawRoundedRect(
        at.rect(x - 5, avgY - text.height() / 2 - 1.5, text.width() + 10, text.height() + 3), 4, 4);
    painter.setPen(SystemColors::blue());
    painter.drawText(at.rect(x, avgY - text.height() / 2, text.width(), text.height()), Qt::AlignCenter,
                     label);
}
