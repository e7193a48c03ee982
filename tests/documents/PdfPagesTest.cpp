/*
 * Checks page selection, tidying, transparency detection and the reading of stroked lines on PDFs
 * from three sources: Qt's writer, the program's own renderers and objects written out by hand.
 * The helpers at the top build these inputs or inspect a result, and the tests read the output
 * back as text, sizes, pdfinfo reports or raw bytes. Page indexes are zero-based throughout, while
 * the case names count from one. Operations that can fail return an optional, and the tests keep
 * "nothing" apart from an empty or false answer.
 */
#include "documents/PdfPages.h"

#include "documents/ActPDF.h"
#include "documents/DocumentSamples.h"
#include "documents/InvoicePDF.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "documents/Torg12PDF.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimeZone>

namespace {

// Three pages of Qt's own PDF writer, each of another size, "Лист N" on page N.
QByteArray qtPages() {
    // The writer keeps a pointer to this buffer, so the buffer is declared first and outlives it.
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
            // A new layout takes effect with the next page, so it has to be set before newPage().
            // The differing sizes let a test notice when the wrong page was taken.
            writer.setPageLayout(layouts[i]);
            writer.newPage();
        }
        painter.drawText(200, 200, QStringLiteral("Лист %1").arg(i + 1));
    }
    // Ending the painter writes the closing part of the PDF; the buffer's bytes are not a complete
    // document before that.
    painter.end();
    return buffer.data();
}

// A TORG-12 note of four pages drawn by our own renderer.
QByteArray torg12Pages() {
    // Starts from an invoice without lines and adds forty, enough to spread the note over the four
    // pages that the transparency test counts.
    Invoice invoice = DocumentSamples::invoice(0, VatRate::None);
    for (int i = 1; i <= 40; ++i)
        invoice.lines << DocumentSamples::line(QStringLiteral("Товар %1").arg(i), i, 1);
    return Torg12PDF::render(invoice, DocumentSamples::company(), DocumentSamples::buyer(), AppSettings(),
                             std::nullopt)
        .pdf;
}

QByteArray invoicePdf(bool stamped) {
    AppSettings settings;
    // The two switches and the images go together: with stamped false the settings are off and the
    // overlays are empty.
    settings.stamp.enabled = settings.signature.enabled = stamped;
    const InvoicePDF::OverlayImages images{DocumentSamples::solidImage(60, 60, Qt::blue),
                                           DocumentSamples::solidImage(60, 20, Qt::darkBlue), QImage()};
    return InvoicePDF::render(DocumentSamples::invoice(3), DocumentSamples::company(), settings,
                              DocumentSamples::buyer(), stamped ? images : InvoicePDF::OverlayImages())
        .pdf;
}

QByteArray actPdf() {
    // An explicit zone ties the period to fixed moments, whatever zone the machine runs in.
    const QTimeZone moscow("Europe/Moscow");
    return ActPDF::render(DocumentSamples::company(), DocumentSamples::buyer(),
                          QDateTime(QDate(2025, 1, 1), QTime(0, 0), moscow),
                          QDateTime(QDate(2025, 3, 31), QTime(23, 59), moscow), {DocumentSamples::invoice(2)},
                          AppSettings())
        .pdf;
}

// pdfinfo's report of the document, one "Key: value" a line.
QString pdfInfo(const QByteArray& pdf) {
    // pdfinfo reads from a path, so the bytes go to a temporary file that is removed when this
    // function returns. Failure to open the file, to start or finish the process within 30
    // seconds, or a non-zero exit code gives an empty string; a caller looking for absent keys
    // must first make sure that a report came back.
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    // Pushes buffered bytes to the disk before another process opens the file.
    file.flush();
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file.fileName()});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Page dictionaries that declare a transparency group, in page order.
QList<bool> pageGroups(const QByteArray& pdf) {
    QList<bool> groups;
    const std::optional<int> count = PdfPages::pageCount(pdf);
    for (int page = 0; count && page < *count; ++page) {
        // Cutting out one page at a time ties a plain byte search to that page; in the whole file
        // a match could belong to any of them. A page that cannot be cut out counts as having no
        // group.
        const std::optional<QByteArray> one = PdfPages::select(pdf, {page});
        groups << (one && one->contains("/S /Transparency"));
    }
    return groups;
}

// A one-page PDF whose page draws with the given resources, written object by object.
QByteArray handMade(const QByteArray& resources, const QList<QByteArray>& extraObjects = {}) {
    // An object's number is its place in this list plus one. The first four are fixed, so the
    // first extra object is number 5, the next 6, and resources refer to them as "5 0 R" and "6 0
    // R".
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources +
            " /Group << /Type /Group /S /Transparency /CS /DeviceRGB >> >>",
        "<< /Length 19 >>\nstream\n0 0 m 100 100 l S\n\nendstream",
    };
    objects += extraObjects;
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because a cross-reference entry
        // points at the first byte of "N 0 obj".
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, since entry 0 heads the list of free
    // objects. Every entry must be exactly 20 bytes long, which is why offsets are padded to ten
    // digits and a space stands before the line break.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The producer "(hand)" is a marker: tests look for it to see whether document information
    // survived.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Info << /Producer (hand) >> >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return pdf;
}

TEST(PdfPagesTest, ChosenPagesKeepTheirTextAndSizes) {
    struct Case {
        const char* name;
        QByteArray pdf;
        QList<int> pages;
    };
    const QByteArray qt = qtPages();
    const QByteArray torg12 = torg12Pages();
    const Case cases[] = {
        {"Qt, pages 2 to 3", qt, {1, 2}},  {"Qt, page 1", qt, {0}},
        {"Qt, pages 1 and 3", qt, {0, 2}}, {"Qt, all", qt, {0, 1, 2}},
        {"TORG-12, page 3", torg12, {2}},  {"TORG-12, pages 1, 2 and 4", torg12, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfReadBack source = readPdf(c.pdf);
        // The page lists ascend, so the last index is the highest; this guards the lookups into
        // the source below.
        ASSERT_GT(source.pageCount(), c.pages.last());
        const std::optional<QByteArray> chosen = PdfPages::select(c.pdf, c.pages);
        ASSERT_TRUE(chosen);
        const PdfReadBack back = readPdf(*chosen);
        ASSERT_EQ(back.pageCount(), c.pages.size());
        for (int page = 0; page < back.pageCount(); ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(back.pageSizes[page], source.pageSizes[c.pages[page]]);
            EXPECT_EQ(back.pageText(page), source.pageText(c.pages[page]));
            // Two empty texts would compare equal too, so the page must also have some text.
            EXPECT_FALSE(back.pageText(page).isEmpty());
        }
        // A page turned into a picture would show up here.
        EXPECT_TRUE(pdfImages(*chosen).isEmpty());
        EXPECT_EQ(PdfPages::pageCount(*chosen), c.pages.size());
    }
}

TEST(PdfPagesTest, LeftOutPagesAreNotInTheFile) {
    const QByteArray qt = qtPages();
    const std::optional<QByteArray> last = PdfPages::select(qt, {2});
    ASSERT_TRUE(last);
    // Each page has a content stream of its own: one of the three is left.
    EXPECT_EQ(inflatedStreams(qt).count("BT"), 3);
    // BT opens a text object, and each page of this document draws one text. The streams are
    // inflated first because the operator cannot be seen in compressed data.
    EXPECT_EQ(inflatedStreams(*last).count("BT"), 1);
}

TEST(PdfPagesTest, PagesOutsideTheDocumentAndUnreadableDataGiveNothing) {
    const QByteArray qt = qtPages();
    struct Case {
        const char* name;
        QByteArray pdf;
        QList<int> pages;
    };
    // A selection is taken whole or not at all: {2, 3} gives nothing although page 2 exists.
    // Indexes must rise strictly, so a reversed pair and a repeated page are refused, as is an
    // empty list.
    const Case cases[] = {
        {"past the last page", qt, {2, 3}},
        {"before the first", qt, {-1, 0}},
        {"reversed", qt, {2, 1}},
        {"a page twice", qt, {1, 1}},
        {"no page", qt, {}},
        {"empty", QByteArray(), {0}},
        {"not a PDF", QByteArray("<html>%PDF-1.4</html>"), {0}},
        {"a header and nothing else", QByteArray("%PDF-1.4\nstartxref\n3\n%%EOF"), {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfPages::select(c.pdf, c.pages), std::nullopt);
    }
    EXPECT_EQ(PdfPages::tidy(QByteArray("nonsense")), std::nullopt);
    EXPECT_EQ(PdfPages::pageCount(QByteArray()), std::nullopt);
    // Index 3 is one past the last of three pages; the answer is "nothing", not "no transparency".
    EXPECT_EQ(PdfPages::drawsTransparency(qt, 3), std::nullopt);
}

TEST(PdfPagesTest, DamagedDataGivesAPdfOrNothing) {
    const QByteArray qt = qtPages();
    const qsizetype xref = qt.lastIndexOf("xref");
    ASSERT_GT(xref, 0);
    // Every byte of the cross-reference table and trailer overwritten in turn, and the file cut.
    for (qsizetype at = xref; at < qt.size(); ++at) {
        for (char c : {'9', ' ', '\0', '>'}) {
            QByteArray damaged = qt;
            damaged[at] = c;
            // Either outcome is accepted for damaged input, but data that does come back must
            // begin as a PDF does.
            if (const std::optional<QByteArray> pages = PdfPages::select(damaged, {0})) {
                EXPECT_TRUE(pages->startsWith("%PDF-"));
            }
        }
    }
    // The first cut leaves an empty file, and each later one keeps 97 bytes more.
    for (qsizetype length = 0; length < qt.size(); length += 97) {
        if (const std::optional<QByteArray> pages = PdfPages::select(qt.left(length), {0})) {
            EXPECT_TRUE(pages->startsWith("%PDF-"));
        }
    }
}

TEST(PdfPagesTest, DocumentsCarryNoDocumentInformation) {
    const struct {
        const char* name;
        QByteArray pdf;
    } documents[] = {
        {"invoice", invoicePdf(false)},
        {"stamped invoice", invoicePdf(true)},
        {"TORG-12", torg12Pages()},
        {"act", actPdf()},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        const QString info = pdfInfo(d.pdf);
        // An empty report would pass all the checks for absent keys below, so a line that pdfinfo
        // prints for a readable document is required first.
        ASSERT_TRUE(info.contains(QStringLiteral("Pages:"))) << info.toStdString();
        // The metadata entry includes its value because pdfinfo can print that key with "no" as
        // well.
        for (const char* key :
             {"Producer:", "Creator:", "CreationDate:", "ModDate:", "Title:", "Metadata Stream: yes"})
            EXPECT_FALSE(info.contains(QLatin1String(key))) << key;
        EXPECT_FALSE(d.pdf.contains("/Info"));
        EXPECT_FALSE(d.pdf.contains("cairo"));
        // The same document always comes out as the same bytes.
        EXPECT_EQ(PdfPages::tidy(d.pdf), d.pdf);
    }
    // The hand-made file does carry a producer, so this shows that selecting pages drops it.
    const std::optional<QByteArray> chosen = PdfPages::select(handMade("<< >>"), {0});
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(pdfInfo(*chosen).contains(QStringLiteral("Producer:")));
}

TEST(PdfPagesTest, OnlyPagesThatDrawTransparencyKeepTheirGroup) {
    // The length of the list counts too: it pins the note to four pages and the other documents to
    // one.
    EXPECT_EQ(pageGroups(torg12Pages()), QList<bool>({false, false, false, false}));
    EXPECT_EQ(pageGroups(invoicePdf(false)), QList<bool>({false}));
    EXPECT_EQ(pageGroups(actPdf()), QList<bool>({false}));
    // The stamp is laid on with multiply and an opacity below one.
    EXPECT_EQ(pageGroups(invoicePdf(true)), QList<bool>({true}));
    // Nothing else is lost on the way: the text reads as before.
    EXPECT_TRUE(readPdf(torg12Pages()).allText().contains(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ")));
}

TEST(PdfPagesTest, TransparencyIsFoundWhereverThePageDrawsIt) {
    // One grey sample; "%1" is the place for further dictionary entries, such as a soft mask.
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Length 1 %1>>\nstream\n\x7f\nendstream";
    // replace() changes the array it is called on, so each call works on a copy of the template.
    const auto imageWith = [&](const QByteArray& extra) { return QByteArray(image).replace("%1", extra); };
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources %1 /Length 0 >>\n"
                            "stream\n\nendstream";
    const auto formWith = [&](const QByteArray& resources) {
        return QByteArray(form).replace("%1", resources);
    };
    // The font has no glyph procedures, so the verdict on it rests on its own resources.
    const auto type3 = [](const QByteArray& resources) {
        return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
               "/CharProcs << >> /Encoding << /Type /Encoding /Differences [0] >> /FirstChar 0 /LastChar 0 "
               "/Widths [0] /Resources " +
               resources + " >>";
    };
    struct Case {
        const char* name;
        QByteArray resources;
        QList<QByteArray> objects;
        bool transparent;
    };
    // The page's content strokes one line and never invokes these resources, so a page counts as
    // transparent by what its resources declare, nested forms, fonts and patterns included. A
    // graphics state alone is not enough: alpha 1, the blend modes Normal and Compatible, and a
    // soft mask of None leave the page opaque. The form that lists itself among its resources
    // checks that the search ends on a cycle.
    const Case cases[] = {
        {"nothing", "<< >>", {}, false},
        {"opaque alpha and normal blending",
         "<< /ExtGState << /a << /CA 1 /ca 1 /BM /Normal >> >> >>",
         {},
         false},
        {"fill alpha", "<< /ExtGState << /a << /CA 1 /ca 0.5 >> >> >>", {}, true},
        {"stroke alpha", "<< /ExtGState << /a << /CA 0.2 >> >> >>", {}, true},
        {"multiply", "<< /ExtGState << /b << /BM /Multiply >> >> >>", {}, true},
        {"blend list", "<< /ExtGState << /b << /BM [/Screen /Normal] >> >> >>", {}, true},
        {"soft mask none", "<< /ExtGState << /m << /SMask /None >> >> >>", {}, false},
        {"soft mask",
         "<< /ExtGState << /m << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
         {formWith("<< >>")},
         true},
        {"opaque image", "<< /XObject << /i 5 0 R >> >>", {imageWith("")}, false},
        {"image with a soft mask",
         "<< /XObject << /i 5 0 R >> >>",
         {imageWith("/SMask 6 0 R "), imageWith("")},
         true},
        {"form with alpha inside",
         "<< /XObject << /f 5 0 R >> >>",
         {formWith("<< /ExtGState << /a << /ca 0.3 >> >> >>")},
         true},
        {"form drawing itself",
         "<< /XObject << /f 5 0 R >> >>",
         {formWith("<< /XObject << /f 5 0 R >> >>")},
         false},
        {"compatible blending", "<< /ExtGState << /b << /BM /Compatible >> >> >>", {}, false},
        {"blend list of normal and compatible",
         "<< /ExtGState << /b << /BM [/Compatible /Normal] >> >> >>",
         {},
         false},
        {"type 3 glyphs drawn with alpha",
         "<< /Font << /F 5 0 R >> >>",
         {type3("<< /ExtGState << /a << /ca 0.4 >> >> >>")},
         true},
        {"type 3 glyphs drawn opaque",
         "<< /Font << /F 5 0 R >> >>",
         {type3("<< /ExtGState << /a << /ca 1 >> >> >>")},
         false},
        {"shading pattern state",
         "<< /Pattern << /p << /PatternType 2 /ExtGState << /ca 0.5 >> >> >> >>",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = handMade(c.resources, c.objects);
        // The result is an optional, and an empty one does not equal false, so a file that could
        // not be read fails the opaque rows as well.
        ASSERT_EQ(PdfPages::drawsTransparency(pdf, 0), c.transparent);
        const std::optional<QByteArray> tidied = PdfPages::tidy(pdf);
        ASSERT_TRUE(tidied);
        // Each hand-made page declares a group, so tidying has to remove it in the opaque rows and
        // keep it in the others.
        EXPECT_EQ(tidied->contains("/S /Transparency"), c.transparent);
        EXPECT_FALSE(tidied->contains("(hand)"));
    }
}

// A page's content written out by hand: nested states with a scale and moves, a rectangle, a curve
// that goes on as a line, a fill, and a closed stroke. Each stroked side comes back in the page's
// top-left coordinates; the curve and the fill do not.
TEST(PdfPagesTest, StrokedLinesFollowTheStatesOfThePage) {
    // In the inner state x becomes 2(x + 5) + 10 and y becomes y + 20, so the line from 0 to 50
    // runs from 20 to 120 at height 20, which is 180 from the top of the 200-point page. The first
    // Q drops the inner move but keeps the scale, so the next line stands at x = 10. The curve is
    // left out of the result but still moves the current point to 140, where the following line
    // starts.
    const QByteArray content = "q 2 0 0 1 10 0 cm q 1 0 0 1 5 20 cm 0 0 m 50 0 l S Q 0 0 m 0 30 l S Q "
                               "5 5 20 10 re S 100 100 m 120 120 130 100 140 100 c 150 100 l S "
                               "60 60 80 40 re f 0 0 m 10 0 l 10 10 l s";
    // The file has no cross-reference table or startxref, so its objects have to be found by
    // reading through the bytes.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >> "
                           "endobj\n4 0 obj << /Length " +
                           QByteArray::number(content.size()) + " >> stream\n" + content +
                           "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const std::optional<QList<QList<QLineF>>> lines = PdfPages::strokedLines(pdf);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1);
    // Lines come in drawing order. The rectangle gives four sides, and the final "s" closes its
    // path, adding the side from (10, 190) back to (0, 200).
    const QList<QLineF> expected{
        {20, 180, 120, 180}, {10, 200, 10, 170},   {5, 195, 25, 195}, {25, 195, 25, 185}, {25, 185, 5, 185},
        {5, 185, 5, 195},    {140, 100, 150, 100}, {0, 200, 10, 200}, {10, 200, 10, 190}, {10, 190, 0, 200},
    };
    // Stops here on a wrong count, since the loop indexes both lists together.
    ASSERT_EQ(lines->first().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QLineF& got = lines->first()[i];
        EXPECT_NEAR(got.x1(), expected[i].x1(), 1e-9);
        EXPECT_NEAR(got.y1(), expected[i].y1(), 1e-9);
        EXPECT_NEAR(got.x2(), expected[i].x2(), 1e-9);
        EXPECT_NEAR(got.y2(), expected[i].y2(), 1e-9);
    }
    // Unreadable data gives no value at all, which differs from a readable document without lines.
    EXPECT_EQ(PdfPages::strokedLines(QByteArray("not a pdf")), std::nullopt);
}

} // namespace
