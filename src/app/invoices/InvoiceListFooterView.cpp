/*
 * Draws a strip with two bold labels that stay aligned with two columns of a separate table.
 * update() sets the texts, and realign() works out both positions from the table's header; header
 * changes, horizontal scrolling, resizing and showing all lead to it. The table is held by a
 * QPointer and is not owned.
 */
#include "app/invoices/InvoiceListFooterView.h"

#include "app/invoices/InvoiceListTexts.h"
#include "model/DisplayText.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace {

QLabel* boldLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

InvoiceListFooterView::InvoiceListFooterView(QTableView* table, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_countLabel(boldLabel(this))
    , m_sumLabel(boldLabel(this)) {
    setFixedHeight(26);
    // Named by their texts («3 счета»), which a reader hears as they change; what they are is the
    // description.
    m_countLabel->setAccessibleDescription(QStringLiteral("Количество счетов"));
    m_sumLabel->setAccessibleDescription(QStringLiteral("Сумма счетов"));
    QHeaderView* header = table->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &InvoiceListFooterView::realign);
    connect(header, &QHeaderView::geometriesChanged, this, &InvoiceListFooterView::realign);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, &InvoiceListFooterView::realign);
}

// Hides QWidget::update(), so a plain repaint request has to name the base class. The labels are
// placed again because their width can depend on the new text.
void InvoiceListFooterView::update(qsizetype count, double sum, const QString& currencySign) {
    m_countLabel->setText(InvoiceListTexts::countText(count));
    m_sumLabel->setText(count == 0 ? QString() : InvoiceListTexts::money(sum, currencySign));
    realign();
}

void InvoiceListFooterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    realign();
}

void InvoiceListFooterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    realign();
}

void InvoiceListFooterView::realign() {
    place(m_countLabel, kCountColumn);
    place(m_sumLabel, kSumColumn);
}

void InvoiceListFooterView::place(QLabel* label, int columnIndex) {
    // The pointer is null once the table is destroyed; the label then keeps its last place.
    if (!m_table || !m_table->model() || columnIndex >= m_table->model()->columnCount()) {
        return;
    }
    const QHeaderView* header = m_table->horizontalHeader();
    // The footer is not an ancestor of the viewport, so the position goes through the window,
    // which must contain both.
    const QPoint left = mapFrom(
        window(),
        m_table->viewport()->mapTo(window(), QPoint(header->sectionViewportPosition(columnIndex), 0)));
    const QSize text = label->sizeHint();
    const int column = header->sectionSize(columnIndex);
    // A text wider than its column (a count of 10 000 and more) grows to both sides of the column's
    // centre, inside the footer, instead of being cut.
    const int width = std::max({column, kMinLabelWidth, text.width()});
    // With a column 60 wide at 200 and a text of 90, x is 200 - (90 - 60) / 2 = 185, so both
    // centres lie at 230. The inner max keeps the upper bound from falling below 0, as std::clamp
    // requires, when the footer is narrower than the label.
    const int x = std::clamp(left.x() - (width - std::max(column, kMinLabelWidth)) / 2, 0,
                             std::max(0, this->width() - width));
    label->setGeometry(x, (height() - text.height()) / 2, width, text.height());
}

void InvoiceListFooterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Mid));
}
