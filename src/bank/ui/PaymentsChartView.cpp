/*
 * Draws the sales chart and lets the mouse, the keyboard and a screen reader reach its points.
 * reload() takes the points from the store and drops what was derived from them; layOut() has to
 * run before anything uses their positions, and drawing() keeps the line segments and the band
 * until the size or the device scale changes. Mouse moves and arrow keys meet in hover(), which
 * keeps the ringed invoice's id; clicks, Return and the accessible action meet in pick(). The
 * accessible classes look their points up in the view by invoice id, so they follow a reload.
 */
#include "bank/ui/PaymentsChartView.h"

#include "bank/SalesChartThinning.h"
#include "bank/ui/SystemColors.h"
#include "model/Money.h"
#include "model/Store.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The chart's sizes are in device-independent pixels, so its text is sized in pixels too: the labels
// fit the margins they are laid out in.
QFont sized(QFont font, double pixels, QFont::Weight weight = QFont::Normal) {
    // Pixel sizes are whole numbers, so the 9.5 and 8.5 asked for in paintEvent() become 10 and 9.
    font.setPixelSize(qRound(pixels));
    font.setWeight(weight);
    return font;
}

// An image over the whole widget for painting in opaque colours, to be laid over at an opacity:
// the same pixels as painting at that alpha, without the raster engine's cost per translucent
// span, which tall thin shapes have one of on every row.
QImage layer(const QWidget& widget) {
    const double ratio = widget.devicePixelRatioF();
    // A 200 by 150 widget at scale 1.5 gets 300 by 225 pixels. The ratio set on the image lets
    // painters go on using widget coordinates, and the fill is needed because a new QImage holds
    // undefined pixels.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The chart's coordinates have y growing upwards; the painter's grow downwards.
class Flip {
public:
    // The height is copied, so a Flip is good for one widget size only and is made anew for each
    // use. At height 200 the chart point (10, 30) lands at (10, 170), and a 20 by 40 rectangle
    // with that lower-left corner starts at y = 200 - 30 - 40 = 130.
    explicit Flip(double height)
        : m_height(height) {}
    QPointF operator()(double x, double y) const { return {x, m_height - y}; }
    // A rectangle given by its lower-left corner in chart coordinates.
    QRectF rect(double x, double y, double w, double h) const { return {x, m_height - y - h, w, h}; }

private:
    double m_height;
};

// The colours of the chart's lines and texts, from the widget's palette.
struct Inks {
    explicit Inks(const QPalette& palette)
        : text(palette.color(QPalette::WindowText))
        , secondary(palette.color(QPalette::PlaceholderText))
        , separator(withAlpha(text, 0.1))
        , tertiary(withAlpha(text, 0.26)) {}
    // Has to stay ahead of separator and tertiary: members are initialised in the order of
    // declaration, and those two are made from it.
    QColor text;
    QColor secondary;
    QColor separator;
    QColor tertiary;
};

// What every layer paints with.
struct Canvas {
    // The painter and the layout are held by reference, so a Canvas must not outlive the paint
    // call that made it.
    QPainter& painter;
    Flip at;
    const SalesChart::Layout& layout;
    Inks inks;
};

void paintNotice(const Canvas& c, const QWidget& widget, const QString& text) {
    c.painter.setFont(sized(widget.font(), 12));
    c.painter.setPen(c.inks.secondary);
    c.painter.drawText(c.at.rect(0, widget.height() / 2.0 - 8, widget.width(), 16), Qt::AlignCenter, text);
}

void paintAmountGrid(const Canvas& c, const QFont& font, Currency currency) {
    const QRectF& plot = c.layout.plot;
    const double step = SalesChart::gridStep(c.layout.niceMax);
    c.painter.setFont(font);
    // Repeated adding of the step can end a hair above niceMax; the allowance of a thousandth of a
    // step keeps the top line from being lost to that.
    for (double v = 0; v <= c.layout.niceMax + 0.001 * step; v += step) {
        const double y = c.layout.yOf(v);
        // Zero gets a label but no line here; paintDateTicks() draws the plot's lower edge in a
        // stronger ink.
        if (v > 0) {
            c.painter.setPen(QPen(c.inks.separator, 1));
            c.painter.drawLine(c.at(plot.left(), y), c.at(plot.right(), y));
        }
        const QString label = v == 0 ? QStringLiteral("0") : SalesChart::amount(v, currency);
        // Each box is as wide as its own text and ends 8 pixels left of the plot, which lines the
        // labels up on their right ends although the flag says left.
        const double w = c.painter.fontMetrics().horizontalAdvance(label);
        c.painter.setPen(c.inks.secondary);
        c.painter.drawText(c.at.rect(plot.left() - 8 - w, y - 5, w, 12), Qt::AlignLeft | Qt::AlignVCenter,
                           label);
    }
}

// The lines in a layer at the separator's alpha, then the labels, then the plot's top edge.
void paintDateTicks(const Canvas& c, const QWidget& widget, const QList<SalesChart::Point>& points) {
    const QRectF& plot = c.layout.plot;
    QImage tickLines = layer(widget);
    QPainter lines(&tickLines);
    lines.setRenderHint(QPainter::Antialiasing);
    lines.setPen(QPen(withAlpha(c.inks.separator, 1), 1));
    QList<std::pair<double, QString>> labels;
    for (const SalesChart::XTick& tick : SalesChart::xTicks(points)) {
        const double x = c.layout.xOf(tick.at);
        // A tick within 2 pixels of either side of the plot is left out together with its label.
        if (x > plot.left() + 2 && x < plot.right() - 2) {
            lines.drawLine(c.at(x, plot.top()), c.at(x, plot.bottom()));
            labels.append({x, tick.label});
        }
    }
    lines.end();
    // The lines in the layer are opaque, so this alone sets their strength: 0.1 * 0.6 = 0.06.
    c.painter.setOpacity(c.inks.separator.alphaF() * 0.6);
    c.painter.drawImage(QPointF(0, 0), tickLines);
    // Opacity stays with the painter; without the reset the labels and all later layers would be
    // just as faint.
    c.painter.setOpacity(1);
    c.painter.setPen(c.inks.secondary);
    for (const auto& [x, label] : labels) {
        c.painter.drawText(c.at.rect(x - 42, plot.top() - 28, 84, 12), Qt::AlignCenter, label);
    }
    c.painter.setPen(QPen(c.inks.tertiary, 1));
    // In chart coordinates top() is the smaller y, so this edge is the lower one on screen, with
    // the dates beneath it.
    c.painter.drawLine(c.at(plot.left(), plot.top()), c.at(plot.right(), plot.top()));
}

// The list must not be empty, as the sum is divided by its size; paintEvent() returns before this
// call when there are no points.
double averageTotal(const QList<SalesChart::Point>& points) {
    double sum = 0.0;
    for (const SalesChart::Point& p : points) {
        sum += p.total;
    }
    return sum / static_cast<double>(points.size());
}

void paintAverageLine(const Canvas& c, double average) {
    const double y = c.layout.yOf(average);
    QPen dashed(SystemColors::blue(), 1.5);
    // Dash lengths count in pen widths: 6 / 1.5 = 4 widths of 1.5 pixels make a 6-pixel dash, and
    // the gap comes to 4 pixels.
    dashed.setDashPattern({6 / 1.5, 4 / 1.5});
    c.painter.setPen(dashed);
    c.painter.drawLine(c.at(c.layout.plot.left(), y), c.at(c.layout.plot.right(), y));
}

// A dotted line from the top of the plot down to the hovered invoice.
void paintHoverGuide(const Canvas& c, const QList<SalesChart::Point>& points,
                     const std::optional<QUuid>& hoverId) {
    // An empty hoverId equals no invoice id, so with nothing ringed the search ends without a
    // match and no guide is drawn.
    const auto hovered = std::find_if(points.cbegin(), points.cend(),
                                      [&](const SalesChart::Point& p) { return p.invId == hoverId; });
    if (hovered == points.cend()) {
        return;
    }
    QPen pen(withAlpha(c.inks.tertiary, 0.9), 1);
    pen.setDashPattern({3, 3});
    c.painter.setPen(pen);
    // The larger y is the higher one on screen, so the guide runs from the plot's lower edge up to
    // the upper of the invoice's two markers.
    c.painter.drawLine(c.at(hovered->x, c.layout.plot.top()),
                       c.at(hovered->x, std::max(hovered->yTotal, hovered->yPaid)));
}

void paintMarkers(const Canvas& c, ChartMarkers& markers, const QList<SalesChart::Point>& points,
                  const std::optional<QUuid>& hoverId) {
    for (const SalesChart::Point& p : points) {
        // The margin keeps tiny rounding differences in the sums from showing a settled invoice as
        // partly paid. The full test comes first, so an invoice with total 0 and nothing paid
        // counts as paid.
        const ChartMarkers::Kind status = p.paid >= p.total - kHalfKopeck ? ChartMarkers::TotalPaid
                                          : p.paid > kHalfKopeck          ? ChartMarkers::TotalPartly
                                                                          : ChartMarkers::TotalUnpaid;
        markers.draw(c.painter, ChartMarkers::PaidDot, c.at(p.x, p.yPaid));
        // Drawn after the paid dot: on a fully paid invoice both share one place, and the wider
        // status marker covers the dot.
        markers.draw(c.painter, status, c.at(p.x, p.yTotal));
        if (p.invId == hoverId) {
            c.painter.setBrush(Qt::NoBrush);
            c.painter.setPen(QPen(c.inks.text, 1.5));
            // Radius 7 matches the 14-pixel square of markerRect(); change both together.
            c.painter.drawEllipse(c.at(p.x, p.yTotal), 7, 7);
        }
    }
}

void paintNumberLabels(const Canvas& c, const QFont& font, const QList<SalesChart::Point>& points) {
    c.painter.setFont(font);
    c.painter.setPen(c.inks.secondary);
    const QFontMetricsF metrics(font);
    // The same measure, with 4 pixels of slack, goes to numberLabels() and sizes the boxes below,
    // so the two can't disagree about a label's width.
    const auto widthOf = [&](const QString& text) { return metrics.horizontalAdvance(text) + 4; };
    for (const SalesChart::NumberLabel& label : SalesChart::numberLabels(points, widthOf)) {
        // The minimum of 48 only widens the box; the text stays centred on label.x.
        const double w = std::max(48.0, widthOf(label.text));
        c.painter.drawText(c.at.rect(label.x - w / 2, c.layout.plot.top() - 14, w, 11), Qt::AlignCenter,
                           label.text);
    }
}

// The average's text on a light plate, centred on its line.
void paintAverageLabel(const Canvas& c, const QFont& font, const QString& label, double average) {
    const double y = c.layout.yOf(average);
    c.painter.setFont(font);
    const QSizeF text = c.painter.fontMetrics().size(Qt::TextSingleLine, label);
    const double x = c.layout.plot.center().x() - text.width() / 2;
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(withAlpha(Qt::white, 0.88));
    // The plate reaches 5 pixels past the text on each side and 1.5 above and below: a text of 80
    // by 12 gets a plate of 90 by 15.
    c.painter.drawRoundedRect(
        c.at.rect(x - 5, y - text.height() / 2 - 1.5, text.width() + 10, text.height() + 3), 4, 4);
    c.painter.setPen(SystemColors::blue());
    c.painter.drawText(c.at.rect(x, y - text.height() / 2, text.width(), text.height()), Qt::AlignCenter,
                       label);
}

// A point of the chart to a screen reader: its text, its place on screen, Return's action.
class ChartPoint : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChartPoint(PaymentsChartView* view, const QUuid& invoiceId)
        : m_view(view)
        , m_invoiceId(invoiceId) {}

    // Qt asks here for the optional interfaces; only the action one exists, and without this
    // answer a screen reader could not find the press action.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    // A point becomes invalid once its invoice has left the chart or the view is gone, and valid
    // again if a reload brings the invoice back.
    bool isValid() const override { return index() >= 0; }
    QObject* object() const override { return nullptr; }
    // There is no QObject behind a point from which Qt could find the window, so the view's own is
    // given.
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Name is the short answer to what the point is, Description the fuller one; other kinds of
    // text, and an invoice no longer on the chart, give an empty string.
    QString text(QAccessible::Text type) const override {
        const qsizetype at = index();
        if (at < 0) {
            return {};
        }
        const Currency currency = Store::shared()->data().settings.currency;
        switch (type) {
        case QAccessible::Name:
            return SalesChart::pointSpoken(m_view->points().at(at), currency);
        case QAccessible::Description:
            return SalesChart::pointInfo(m_view->points().at(at), currency);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const qsizetype at = index();
        if (at < 0) {
            return {};
        }
        // markerRect() lays the chart out first, so the place is right even before the first
        // paint. Rounding outwards to whole pixels keeps the entire ring inside.
        const QRect local = m_view->markerRect(at).toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const bool ringed = m_view->hoverId() == m_invoiceId;
        state.selected = ringed;
        // The mouse can ring a point while the keyboard is elsewhere, so the ring alone means
        // selected, and focused needs the view's focus as well.
        state.focused = ringed && m_view->hasFocus();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // Checked at the time of the call, because a reader may still hold a point whose invoice a
        // reload has removed.
        if (action == pressAction() && isValid()) {
            m_view->pick(m_invoiceId);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Searches afresh on each call instead of storing a position, since a reload may move or
    // remove the invoice. The result is -1 when the invoice or the view is gone, which the other
    // methods take as invalid.
    qsizetype index() const {
        if (!m_view) {
            return -1;
        }
        const QList<SalesChart::Point>& points = m_view->points();
        const auto found = std::find_if(points.cbegin(), points.cend(),
                                        [&](const SalesChart::Point& p) { return p.invId == m_invoiceId; });
        return found == points.cend() ? -1 : found - points.cbegin();
    }

    // Turns null when the widget is destroyed, so an interface still held by a reader finds no
    // view instead of a dangling one.
    QPointer<PaymentsChartView> m_view;
    QUuid m_invoiceId;
};

// The chart, its points as children; a point's interface is kept for its invoice while the chart lives.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(PaymentsChartView* view)
        : QAccessibleWidget(view, QAccessible::Chart) {}
    // The points were registered by hand in child(), so nobody else deletes them. Those of
    // invoices that have since left the chart are still in the hash and go here too.
    ~ChartAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_points)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(view()->points().size()); }
    // Makes a point's interface on first request and returns the same one afterwards, so a
    // reader's reference keeps meaning the same invoice even if its index changes.
    QAccessibleInterface* child(int index) const override {
        const QList<SalesChart::Point>& points = view()->points();
        if (index < 0 || index >= points.size()) {
            return nullptr;
        }
        const QUuid id = points.at(index).invId;
        // An invoice not asked for before gives 0, which QAccessible does not use as an id.
        if (const QAccessible::Id known = m_points.value(id)) {
            return QAccessible::accessibleInterface(known);
        }
        auto* point = new ChartPoint(view(), id);
        m_points.insert(id, QAccessible::registerAccessibleInterface(point));
        return point;
    }
    // Compares registered ids, so only interfaces handed out by child() are found; a point without
    // one yields 0 and matches nothing. The cast is there because uniqueId() takes a non-const
    // pointer.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (m_points.value(view()->points().at(i).invId) ==
                QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child))) {
                return i;
            }
        }
        return -1;
    }
    // The ringed point stands for the focused child. It is fetched through child(), which makes
    // its interface if need be; with no ring the result is null.
    QAccessibleInterface* focusChild() const override {
        const std::optional<QUuid> ringed = view()->hoverId();
        for (int i = 0; ringed && i < childCount(); ++i) {
            if (view()->points().at(i).invId == *ringed) {
                return child(i);
            }
        }
        return nullptr;
    }

private:
    // The cast holds because makeChartAccessible() makes this class only for objects of the
    // matching class name.
    PaymentsChartView* view() const { return static_cast<PaymentsChartView*>(widget()); }

    mutable QHash<QUuid, QAccessible::Id> m_points;
};

// Qt offers factories the class names of an object from its own class up through its bases, so a
// subclass gets here as well. Null passes the object on to other factories. The string must equal
// the meta-object's name, which would change if the class were renamed or put in a namespace.
QAccessibleInterface* makeChartAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("PaymentsChartView")) {
        return new ChartAccessible(static_cast<PaymentsChartView*>(object));
    }
    return nullptr;
}

} // namespace

PaymentsChartView::PaymentsChartView(QWidget* parent)
    : QWidget(parent) {
    // A function-local static is initialised once, so the factory is installed with the first
    // chart and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(makeChartAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // ring anything.
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Динамика продаж"));
}

// Must be called after the store changes, as painting uses the copy of the points kept here. The
// ring is cleared directly, without a call to onHover.
void PaymentsChartView::reload() {
    m_points = SalesChart::points(Store::shared()->data());
    m_hoverId.reset();
    // An invalid size equals no real widget size, so the next layOut() sees a change and places
    // the new points.
    m_layout.size = QSizeF();
    m_drawing.reset();
    update();
}

// Called by everything that needs positions, so none of it depends on a paint having happened. A
// new size also drops the stored drawing, whose segments and band image fit the old one.
void PaymentsChartView::layOut() {
    const QSizeF before = m_layout.size;
    SalesChart::layOut(m_points, m_layout, QSizeF(size()));
    if (m_layout.size != before) {
        m_drawing.reset();
    }
}

// Needs points already laid out, which paintEvent() sees to. The reference holds until reload() or
// a size change resets m_drawing, so it is for use within one paint. A scale change, such as a
// move to another screen, rebuilds it too.
const PaymentsChartView::Drawing& PaymentsChartView::drawing() {
    const double ratio = devicePixelRatioF();
    if (m_drawing && m_drawing->ratio == ratio) {
        return *m_drawing;
    }
    // The width of one device pixel in widget units, 0.5 at scale 2: the finest detail the
    // segments and the band can show.
    const double column = 1 / ratio;
    const Flip at(height());
    Drawing drawing;
    drawing.ratio = ratio;
    // Takes the list by value and turns its own copy upside down, so the stored segments can be
    // drawn without further conversion.
    const auto flipped = [&](QList<QLineF> segments) {
        for (QLineF& segment : segments) {
            segment = QLineF(at(segment.x1(), segment.y1()), at(segment.x2(), segment.y2()));
        }
        return segments;
    };
    drawing.paid = flipped(SalesChart::lineSegments(m_points, &SalesChart::Point::yPaid, column));
    drawing.total = flipped(SalesChart::lineSegments(m_points, &SalesChart::Point::yTotal, column));
    drawing.band = layer(*this);
    QPainter band(&drawing.band);
    band.setRenderHint(QPainter::Antialiasing);
    for (const SalesChart::BandColumn& piece : SalesChart::bandColumns(m_points, column)) {
        // Opaque here; paintLines() lays the whole image over at 0.1, so pieces that overlap don't
        // add up to a darker red.
        band.fillRect(at.rect(piece.left, piece.low, piece.right - piece.left, piece.high - piece.low),
                      SystemColors::red());
    }
    // The painter has to let go of the image before drawing is moved into m_drawing.
    band.end();
    m_drawing = std::move(drawing);
    return *m_drawing;
}

std::optional<SalesChart::Point> PaymentsChartView::pointAt(const QPointF& position) {
    layOut();
    // The event's y grows downwards and the layout's upwards: at height 200 a pointer at y = 170
    // is tested at 30.
    const std::optional<qsizetype> index =
        SalesChart::hitTest(m_points, m_layout, QPointF(position.x(), height() - position.y()));
    return index ? std::optional<SalesChart::Point>(m_points.at(*index)) : std::nullopt;
}

// The one place that changes the ring after a reload. Moves within the same point end at the
// comparison, so they cost neither a repaint nor a callback; the id is stored before onHover runs,
// so the callback already sees the new state.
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

// The square around the total's marker, in widget coordinates; index must be valid. At height 200
// and yTotal 30 it spans y from 200 - 30 - 7 = 163 to 177.
QRectF PaymentsChartView::markerRect(qsizetype index) {
    layOut();
    const SalesChart::Point& point = m_points.at(index);
    return {point.x - 7, height() - point.yTotal - 7, 14, 14};
}

// The keyboard's way to hover(): it also tells a screen reader that the focus moved to the point,
// as Qt itself only reports focus between widgets. index must be valid.
void PaymentsChartView::ring(qsizetype index) {
    hover(m_points.at(index));
    if (!hasFocus()) {
        return;
    }
    if (QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(this)) {
        if (QAccessibleInterface* point = chart->child(int(index))) {
            QAccessibleEvent event(point, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void PaymentsChartView::pick(const QUuid& invoiceId) {
    if (onPick) {
        onPick(invoiceId);
    }
}

void PaymentsChartView::keyPressEvent(QKeyEvent* event) {
    if (m_points.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The ring is kept as an id, so its position is looked up for each key; the arrows thus go on
    // from a point the mouse has ringed.
    const auto ringed = std::find_if(m_points.cbegin(), m_points.cend(),
                                     [&](const SalesChart::Point& p) { return p.invId == m_hoverId; });
    const std::optional<qsizetype> current =
        ringed == m_points.cend() ? std::nullopt : std::optional<qsizetype>(ringed - m_points.cbegin());
    const qsizetype last = m_points.size() - 1;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The ends stop the movement, with no wrap. Among 5 points Right goes from none to 0 and
        // from 4 stays at 4; Left goes from none to 4 and from 0 stays at 0.
        ring(current ? std::min(*current + 1, last) : 0);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        ring(current ? std::max<qsizetype>(*current - 1, 0) : last);
        return;
    case Qt::Key_Home:
        ring(0);
        return;
    case Qt::Key_End:
        ring(last);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing ringed Return falls through to the base class, which ignores it, so the
        // parent, such as a dialog, can act on it.
        if (current) {
            pick(m_points.at(*current).invId);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PaymentsChartView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so that the frame of paintFocus() appears; focusOutEvent() does the same to remove
    // it.
    update();
}

void PaymentsChartView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PaymentsChartView::mouseMoveEvent(QMouseEvent* event) {
    // Away from the points pointAt() gives nothing, so moving the mouse also clears a ring set
    // with the keys.
    hover(pointAt(event->position()));
}

void PaymentsChartView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_hoverId) {
        hover(std::nullopt);
    }
}

void PaymentsChartView::mousePressEvent(QMouseEvent* event) {
    // Acts on the press, with whichever button; a press that hits no point does nothing.
    if (const std::optional<SalesChart::Point> point = pointAt(event->position())) {
        pick(point->invId);
    }
}

// The order of the calls is the stacking: grid and dates lowest, then the lines, the markers over
// the ends of the segments, and the average's plate above them all.
void PaymentsChartView::paintEvent(QPaintEvent*) {
    layOut();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Canvas canvas{painter, Flip(height()), m_layout, Inks(palette())};
    // This return also guards the code below, where the average needs at least one point and the
    // layers a usable plot.
    if (m_points.isEmpty() || !m_layout.drawable()) {
        paintNotice(canvas, *this,
                    m_points.isEmpty() ? QStringLiteral("Пока нет ни одного выставленного счёта")
                                       : QStringLiteral("Окно слишком маленькое для графика"));
        paintFocus(painter);
        return;
    }
    const Currency currency = Store::shared()->data().settings.currency;
    paintAmountGrid(canvas, sized(font(), 9.5), currency);
    paintDateTicks(canvas, *this, m_points);
    // A single point has no segment or band, only its markers.
    if (m_points.size() >= 2) {
        paintLines(painter);
    }
    const double average = averageTotal(m_points);
    paintAverageLine(canvas, average);
    paintHoverGuide(canvas, m_points, m_hoverId);
    paintMarkers(canvas, m_markers, m_points, m_hoverId);
    if (m_layout.showNumbers) {
        paintNumberLabels(canvas, sized(font(), 8.5), m_points);
    }
    paintAverageLabel(canvas, sized(font(), 10, QFont::DemiBold),
                      QStringLiteral("средний чек ") + SalesChart::amount(average, currency), average);
    // Last on this path as on the notice's, so nothing covers the frame.
    paintFocus(painter);
}

// The awaited band, then the total and paid lines. Every segment ends under a point's marker, so
// separate segments read as one line.
void PaymentsChartView::paintLines(QPainter& painter) {
    const Drawing& drawing = this->drawing();
    painter.setOpacity(0.1);
    painter.drawImage(QPointF(0, 0), drawing.band);
    painter.setOpacity(1);
    // Flat caps end each segment exactly at its point, so nothing sticks out past the marker
    // there.
    painter.setPen(QPen(SystemColors::green(), 1.5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(drawing.paid);
    painter.setPen(QPen(SystemColors::blue(), 1.5, Qt::SolidLine, Qt::FlatCap));
    // The total goes over the paid line, so where the two coincide only blue is seen.
    painter.drawLines(drawing.total);
}

void PaymentsChartView::paintFocus(QPainter& painter) const {
    if (!hasFocus()) {
        return;
    }
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The 2-pixel pen reaches 1 pixel to each side of its path; the inset of 1 keeps its outer
    // half from being cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}
