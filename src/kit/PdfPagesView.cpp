/*
 * Stacks a document's pages in one column that fits the viewport's width and scrolls vertically.
 * layoutRect places a page in the unscrolled column, pageRect shifts it by the scroll bar, and
 * painting draws the pages that meet the exposed area. A new document, or a change in its status
 * or page count, rebuilds the cached images and the scroll range together.
 */
#include "kit/PdfPagesView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFocusFrameWidth = 2;

} // namespace

PdfPagesView::PdfPagesView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

void PdfPagesView::setDocument(QPdfDocument* document) {
    if (m_document) {
        // Without this the former document's signals would go on resetting the view.
        disconnect(m_document, nullptr, this, nullptr);
    }
    m_document = document;
    if (m_document) {
        connect(m_document, &QPdfDocument::statusChanged, this, &PdfPagesView::documentChanged);
        connect(m_document, &QPdfDocument::pageCountChanged, this, &PdfPagesView::documentChanged);
    }
    documentChanged();
}

int PdfPagesView::pageCount() const {
    // A document still loading or failed counts as empty, so no page is laid out or painted.
    if (!m_document || m_document->status() != QPdfDocument::Status::Ready) {
        return 0;
    }
    return m_document->pageCount();
}

QRectF PdfPagesView::layoutRect(int page) const {
    if (page < 0 || page >= pageCount()) {
        return {};
    }
    const double width = std::max(0, viewport()->width() - 2 * kMargin);
    double top = kMargin;
    // The check above guarantees that the loop reaches `page`. Heights keep the page's
    // proportions: 595 × 842 points at a width of 400 is about 566 high.
    for (int i = 0;; ++i) {
        const QSizeF points = m_document->pagePointSize(i);
        const double height = points.width() > 0 ? width * points.height() / points.width() : 0;
        if (i == page) {
            return QRectF(kMargin, top, width, height);
        }
        top += height + kMargin;
    }
}

QRectF PdfPagesView::pageRect(int page) const {
    return layoutRect(page).translated(0, -verticalScrollBar()->value());
}

void PdfPagesView::documentChanged() {
    // Fresh images replace the old ones even when the count is equal, as a cached image cannot
    // notice that its page's content changed.
    m_pages.assign(static_cast<size_t>(pageCount()), PdfPageImage());
    updateScrollRange();
    viewport()->update();
}

void PdfPagesView::updateScrollRange() {
    const int count = pageCount();
    const double bottom = count > 0 ? layoutRect(count - 1).bottom() + kMargin : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Rounding up keeps the last fraction of a pixel reachable: a bottom of 1200.3 in a viewport
    // of 800 gives a range of 0 to 401. Content that fits gives 0.
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(bottom)) - viewport()->height()));
}

void PdfPagesView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page heights follow the viewport's width, so a resize changes the column's length too.
    updateScrollRange();
}

void PdfPagesView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), pdfBackgroundColor());
    const qreal ratio = viewport()->devicePixelRatioF();
    for (int page = 0; page < static_cast<int>(m_pages.size()); ++page) {
        const QRectF rect = pageRect(page);
        // A rect is empty when the viewport is no wider than its margins or the page has no size.
        if (!rect.isEmpty() && rect.intersects(event->rect())) {
            m_pages[static_cast<size_t>(page)].draw(painter, *m_document, page, rect, ratio);
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width is kept inside the edge. The further 1
        // is there because drawRect reaches one pixel past the rectangle's size.
        const int inset = kFocusFrameWidth / 2;
        painter.drawRect(viewport()->rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }
}

void PdfPagesView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame runs along all the edges, so the whole viewport is repainted.
    viewport()->update();
}

void PdfPagesView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
