/*
 * Renders small generated PDFs in a PdfPagesView and checks page geometry and pixel colours.
 * Solid-colour pages are written to memory and loaded into one QPdfDocument, which the view is
 * given once and follows through later loads and closes. What the view shows is read by grabbing
 * its viewport, at points taken mostly from the page rectangles it reports.
 */
#include "kit/PdfPagesView.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A PDF of A4 portrait pages, each filled with its colour.
QByteArray filledPages(const QList<QColor>& colors) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and the writer before the buffer is read: a PDF is
        // completed only when painting ends, and bytes taken sooner would be cut short.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < colors.size(); ++i) {
            // The writer starts with a page already open, so two colours need one new page.
            if (i > 0) {
                writer.newPage();
            }
            painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), colors[i]);
        }
    }
    return buffer.data();
}

// Each channel may differ by up to 7: 255 matches 248 but not 247.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
}

// The view over a document that tests load again, as the editor does on each edit.
class PdfPagesViewTest : public ::testing::Test {
protected:
    PdfPagesViewTest() {
        view.resize(300, 500);
        view.setDocument(&document);
        view.show();
    }

    // The document reads from the buffer, and the buffer from `data`, so they are closed in that
    // order before the bytes are replaced. QBuffer refuses a new array while it is open.
    void load(const QByteArray& pdf) {
        document.close();
        buffer.close();
        data = pdf;
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return document.status() == QPdfDocument::Status::Ready; }, 30000));
    }

    QColor shown(QPointF point) {
        const QImage image = view.viewport()->grab().toImage();
        // The grabbed image is in device pixels: at a ratio of 2 the point (2, 2) is read at (4,
        // 4).
        return image.pixelColor((point * image.devicePixelRatio()).toPoint());
    }

    // Destruction runs upwards from the view to the bytes, so nothing outlives what it reads from.
    QByteArray data;
    QBuffer buffer;
    QPdfDocument document;
    PdfPagesView view;
};

TEST_F(PdfPagesViewTest, DrawsEveryPageAtTheViewsWidthOneUnderAnother) {
    load(filledPages({Qt::red, Qt::blue}));
    const QRectF first = view.pageRect(0);
    const QRectF second = view.pageRect(1);
    EXPECT_DOUBLE_EQ(first.width(), view.viewport()->width() - 2 * PdfPagesView::kMargin);
    // A4 measures 595 by 842 points; a pixel of tolerance allows for rounding.
    EXPECT_NEAR(first.height(), first.width() * 842 / 595, 1.0);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_DOUBLE_EQ(second.top(), first.bottom() + PdfPagesView::kMargin);
    // An index past the last page gives an empty rectangle.
    EXPECT_TRUE(view.pageRect(2).isEmpty());

    EXPECT_TRUE(near(shown(first.center()), Qt::red));
    EXPECT_TRUE(near(shown(QPointF(2, 2)), pdfBackgroundColor()));

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // Page rectangles move with scrolling: at the very bottom one margin is left under the last
    // page.
    EXPECT_NEAR(view.pageRect(1).bottom() + PdfPagesView::kMargin, view.viewport()->height(), 1.0);
    EXPECT_TRUE(near(shown(view.pageRect(1).center()), Qt::blue));

    view.resize(200, 500);
    // The page is fitted to the viewport, which is narrower than the view itself by more than a
    // margin.
    EXPECT_LT(view.viewport()->width(), 200 - PdfPagesView::kMargin);
    EXPECT_DOUBLE_EQ(view.pageRect(0).width(), view.viewport()->width() - 2 * PdfPagesView::kMargin);
    EXPECT_TRUE(near(shown(view.pageRect(1).center()), Qt::blue));
}

TEST_F(PdfPagesViewTest, ANewDocumentOfTheSameSizeIsDrawnAnew) {
    load(filledPages({Qt::red, Qt::blue}));
    // The red page is drawn before the reload, so an image kept from the old document would show
    // in the next check.
    EXPECT_TRUE(near(shown(view.pageRect(0).center()), Qt::red));

    load(filledPages({Qt::green}));
    EXPECT_TRUE(near(shown(view.pageRect(0).center()), Qt::green));
    EXPECT_TRUE(view.pageRect(1).isEmpty());
    // One page at this width is lower than the 500-pixel view, so the range left from two pages
    // must shrink to nothing.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);

    document.close();
    EXPECT_TRUE(view.pageRect(0).isEmpty());
    EXPECT_TRUE(near(shown(QPointF(150, 250)), pdfBackgroundColor()));
}

} // namespace

// The keyboard focus frames the view in the highlight colour; without it the page shows to its edge.
TEST_F(PdfPagesViewTest, TheFocusShowsAsAFrame) {
    load(filledPages({Qt::green}));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const QPointF edge(1, view.pageRect(0).center().y());
    view.clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.hasFocus(); }));
    EXPECT_FALSE(near(shown(edge), highlight));
    view.setFocus(Qt::TabFocusReason);
    // The view is grabbed again and again until the frame appears, as it need not be there the
    // moment the focus is set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shown(edge), highlight); }));
    view.clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !near(shown(edge), highlight); }));
}
