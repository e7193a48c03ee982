#include "documents/PdfPages.h"

#include "documents/DocumentSamples.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "documents/Torg12PDF.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Three pages of Qt's own PDF writer, each of another size, "Лист N" on page N.
QByteArray qtPages() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    const QPageLayout layouts[] = {
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()),
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()),
    };
    writer.setPageLayout(layouts[0]);
    QPainter painter(&writer);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            writer.setPageLayout(layouts[i]);
            writer.newPage();
        }
        painter.drawText(200, 200, QStringLiteral("Лист %1").arg(i + 1));
    }
    painter.end();
    return buffer.data();
}

// A TORG-12 note of four pages drawn by our own renderer.
QByteArray cairoPages() {
    Invoice invoice = DocumentSamples::invoice(0, VatRate::None);
    for (int i = 1; i <= 40; ++i)
        invoice.lines << DocumentSamples::line(QStringLiteral("Товар %1").arg(i), i, 1);
    return Torg12PDF::render(invoice, DocumentSamples::company(), DocumentSamples::buyer(), AppSettings(),
                             std::nullopt);
}

TEST(PdfPagesTest, ARangeKeepsThosePagesWithTheirTextAndSizes) {
    struct Case {
        const char* name;
        QByteArray pdf;
        int first;
        int last;
    };
    const QByteArray qt = qtPages();
    const QByteArray cairo = cairoPages();
    const Case cases[] = {
        {"Qt, pages 2 to 3", qt, 1, 2},
        {"Qt, page 1", qt, 0, 0},
        {"Qt, all", qt, 0, 2},
        {"cairo, page 3", cairo, 2, 2},
        {"cairo, pages 1 to 2", cairo, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfReadBack source = readPdf(c.pdf);
        ASSERT_GT(source.pageCount(), c.last);
        const std::optional<QByteArray> extracted = PdfPages::extract(c.pdf, c.first, c.last);
        ASSERT_TRUE(extracted);
        const PdfReadBack back = readPdf(*extracted);
        ASSERT_EQ(back.pageCount(), c.last - c.first + 1);
        for (int page = 0; page < back.pageCount(); ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(back.pageSizes[page], source.pageSizes[c.first + page]);
            EXPECT_EQ(back.pageText(page), source.pageText(c.first + page));
            EXPECT_FALSE(back.pageText(page).isEmpty());
        }
        EXPECT_TRUE(pdfImages(*extracted).isEmpty());
    }
}

TEST(PdfPagesTest, LeftOutPagesAreNotInTheFile) {
    const QByteArray qt = qtPages();
    const std::optional<QByteArray> last = PdfPages::extract(qt, 2, 2);
    ASSERT_TRUE(last);
    const QByteArray content = inflatedStreams(*last);
    const QByteArray whole = inflatedStreams(qt);
    // Each page has a content stream of its own: one of the three is left.
    EXPECT_EQ(whole.count("BT"), 3);
    EXPECT_EQ(content.count("BT"), 1);
}

TEST(PdfPagesTest, RangesOutsideTheDocumentAndUnreadableDataGiveNothing) {
    const QByteArray qt = qtPages();
    struct Case {
        const char* name;
        QByteArray pdf;
        int first;
        int last;
    };
    QByteArray noTable = qt;
    noTable.replace("xref", "xxxx");
    QByteArray updated = qt;
    updated.replace("trailer\n<<", "trailer\n<< /Prev 9");
    const Case cases[] = {
        {"past the last page", qt, 2, 3},
        {"before the first", qt, -1, 0},
        {"reversed", qt, 2, 1},
        {"empty", QByteArray(), 0, 0},
        {"not a PDF", QByteArray("%PDF-1.4\nstartxref\n3\n%%EOF"), 0, 0},
        {"cut in half", qt.left(qt.size() / 2), 0, 0},
        {"no cross-reference table", noTable, 0, 0},
        {"an updated file", updated, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfPages::extract(c.pdf, c.first, c.last), std::nullopt);
    }
}

TEST(PdfPagesTest, DamagedDataNeverReadsOutsideTheFile) {
    const QByteArray qt = qtPages();
    // Every byte of the cross-reference table and trailer overwritten in turn.
    const qsizetype xref = qt.lastIndexOf("xref");
    ASSERT_GT(xref, 0);
    for (qsizetype at = xref; at < qt.size(); ++at) {
        for (char c : {'9', ' ', '\0', '>'}) {
            QByteArray damaged = qt;
            damaged[at] = c;
            const std::optional<QByteArray> pages = PdfPages::extract(damaged, 0, 0);
            if (pages) {
                EXPECT_TRUE(pages->startsWith("%PDF-"));
            }
        }
    }
}

} // namespace
