/*
 * Builds the sales chart's screen: a heading with colour legends, an info line and the chart,
 * stacked in one column. The chart reports back through two callbacks: a pick goes to the
 * navigation, a hover rewrites the info line. Store changes come in through the follower and end
 * in refresh(), which reloads the points before summing them up, so the line and the chart tell of
 * the same data.
 */
#include "bank/ui/PaymentsChartViewController.h"

#include "bank/SalesChart.h"
#include "bank/ui/PaymentsChartView.h"
#include "bank/ui/ScreenParts.h"
#include "bank/ui/SystemColors.h"
#include "kit/Navigation.h"
#include "kit/ChangeFollower.h"
#include "model/Notifications.h"
#include "model/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// With `line` set the swatch is a 14 by 2 dash, otherwise a 10 by 10 square. HexArgb carries the
// colour's alpha into the style sheet, without which the faded red would show at full strength.
QWidget* legend(const QColor& color, const QString& text, bool line) {
    auto* swatch = new QWidget;
    swatch->setFixedSize(line ? QSize(14, 2) : QSize(10, 10));
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(color.name(QColor::HexArgb))
                              .arg(line ? 1 : 2));
    auto* label = new QLabel(text);
    QFont font = label->font();
    // Scales with the default font: 13 points become 11.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* entry = new QWidget;
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(swatch, 0, Qt::AlignVCenter);
    layout->addWidget(label);
    return entry;
}

QColor faded(QColor color) {
    color.setAlphaF(0.35);
    return color;
}

} // namespace

PaymentsChartViewController::PaymentsChartViewController(Navigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation) {
    auto* title = new QLabel(QStringLiteral("Динамика продаж"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    header->addWidget(title, 0, Qt::AlignVCenter);
    auto* legends = new QHBoxLayout;
    legends->setSpacing(14);
    legends->addWidget(legend(SystemColors::blue(), QStringLiteral("выставлено"), false));
    legends->addWidget(legend(SystemColors::green(), QStringLiteral("получено"), false));
    legends->addWidget(legend(faded(SystemColors::red()), QStringLiteral("ожидает"), false));
    legends->addWidget(legend(SystemColors::blue(), QStringLiteral("средний чек"), true));
    header->addLayout(legends);
    header->addStretch(1);

    m_infoLabel = ScreenParts::footerLabel();
    m_chart = new PaymentsChartView;
    m_chart->onPick = [this](const QUuid& invoiceId) { m_navigation.showInvoiceInList(invoiceId); };
    m_chart->onHover = [this](const std::optional<SalesChart::Point>& point) {
        // Read at each hover rather than captured once, so a currency changed in the settings
        // shows in the next text. Without a point the line goes back to the summary.
        const Currency currency = Store::shared()->data().settings.currency;
        m_infoLabel->setText(point ? SalesChart::pointInfo(*point, currency)
                                   : SalesChart::summary(m_chart->points(), currency));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(4);
    column->addLayout(header);
    column->addWidget(m_infoLabel);
    column->addSpacing(6);
    column->addWidget(m_chart, 1);

    // A hidden chart waits: showing it again reloads it once when the data changed meanwhile.
    m_follower = new ChangeFollower(
        this,
        [this](const StoreChange& change) {
            // Settings count too, since the currency is part of the info line's text.
            if (!change.invoices.isEmpty() || !change.counterparties.isEmpty() || change.settings) {
                refresh();
            }
        },
        [this] { refresh(); });
    // Has to come last: refresh() uses the follower, the chart and the label.
    refresh();
}

void PaymentsChartViewController::refresh() {
    m_follower->caughtUp();
    // Before the summary, which is worked out from the chart's reloaded points.
    m_chart->reload();
    m_infoLabel->setText(SalesChart::summary(m_chart->points(), Store::shared()->data().settings.currency));
}
