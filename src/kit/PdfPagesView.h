#pragma once

#include "kit/PdfPageImage.h"

#include <QAbstractScrollArea>
#include <QPdfDocument>
#include <QPointer>

#include <vector>

// Every page of a PDF, each fitted to the view's width, one under another on grey; scrolls
// vertically. Follows the document it is given as it is closed and loaded again.
class PdfPagesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMargin = 10;

    explicit PdfPagesView(QWidget* parent = nullptr);

    // The view does not own the document.
    void setDocument(QPdfDocument* document);
    QPdfDocument* document() const { return m_document; }
    // Where the page is drawn in the viewport at the current scroll position; empty for a page the
    // document does not have.
    QRectF pageRect(int page) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // With the keyboard focus the view is framed in the highlight colour, so the stop shows.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int pageCount() const;
    // The page's place from the top of all pages, unscrolled.
    QRectF layoutRect(int page) const;
    void documentChanged();
    void updateScrollRange();

    QPointer<QPdfDocument> m_document;
    std::vector<PdfPageImage> m_pages;
};
