#include "documents/PDFAudit.h"
#include "documents/DocumentSamples.h"
#include "documents/DrawingKit.h"
#include "documents/PdfPages.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "model/DisplayText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QRegularExpression>

namespace {

struct Audit {
    int status = -1;
    QStringList lines;
};

Audit audit(const AppData& data) {
    Audit result;
    result.status = PDFAudit::run(data, {}, [&](const QString& line) { result.lines << line; });
    return result;
}

AppData dataWith(const QList<Invoice>& invoices) {
    AppData data;
    data.organization = DocumentSamples::company();
    Counterparty cp = DocumentSamples::buyer();
    data.counterparties = {cp};
    data.invoices = invoices;
    for (Invoice& invoice : data.invoices)
        invoice.counterpartyId = cp.id;
    return data;
}

TEST(PDFAuditTest, NoInvoicesIsOk) {
    const Audit result = audit(AppData{});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, QStringList({"OK: все ячейки в границах колонок (0 счетов)"}));
}

TEST(PDFAuditTest, RenderedInvoicesPassIncludingEmptyUnitsAndEmptyInvoices) {
    Invoice one = DocumentSamples::invoice(3);
    one.lines[1].unit.clear(); // prints nothing, so nothing is looked for
    one.lines[2].name = QStringLiteral("   ");
    Invoice many = DocumentSamples::invoice(40);
    many.number = QStringLiteral("7");
    Invoice empty = DocumentSamples::invoice(0);
    empty.number = QStringLiteral("100");
    const Audit result = audit(dataWith({one, many, empty}));
    EXPECT_EQ(result.lines, QStringList({"OK: все ячейки в границах колонок (3 счетов)"}));
    EXPECT_EQ(result.status, 0);
}

QByteArray rendered(const Invoice& invoice) {
    return InvoicePDF::render(invoice, DocumentSamples::company(), AppSettings(), DocumentSamples::buyer(),
                              {})
        .pdf;
}

TEST(PDFAuditTest, SearchBoxesAgreeWithPdftotext) {
    const QByteArray pdf = rendered(DocumentSamples::invoice(3));
    const PDFAudit::TextLayer layer = PDFAudit::readText(pdf);
    ASSERT_TRUE(layer.readable);
    const QList<PDFAudit::Match> matches = PDFAudit::search(layer, QStringLiteral("904,50"));
    ASSERT_EQ(matches.size(), 1);
    ASSERT_EQ(matches[0].pages.size(), 1);
    const PdfWord word = readPdf(pdf).first("904,50");
    EXPECT_EQ(matches[0].pages[0].first, 0);
    EXPECT_NEAR(matches[0].pages[0].second.left(), word.box.left(), 1.0);
    EXPECT_NEAR(matches[0].pages[0].second.right(), word.box.right(), 1.0);
    // A text made of two words comes back as one match with one united box.
    const QList<PDFAudit::Match> phrase = PDFAudit::search(layer, QStringLiteral("1 608,00"));
    EXPECT_TRUE(phrase.isEmpty() || phrase[0].pages[0].second.width() > InvoicePDF::textWidth("608,00", 8.5));
    // Whole words only: a piece of a word is not an occurrence.
    EXPECT_TRUE(PDFAudit::search(layer, QStringLiteral("04,5")).isEmpty());
    EXPECT_TRUE(PDFAudit::search(layer, QStringLiteral("904,50 шт")).isEmpty());
    EXPECT_FALSE(PDFAudit::readText(QByteArray("%PDF-1.4 nonsense")).readable);
    EXPECT_FALSE(PDFAudit::readText(QByteArray()).readable);
}

// Every cell the check looks for, found in one pass over the words, is where Qt PDF's own search of
// the whole document finds it too; on pages of long names full of quotes and marks, grouped
// quantities, bold totals and several pages.
TEST(PDFAuditTest, CellsAreFoundWhereQtPdfSearchFindsThem) {
    Invoice invoice = DocumentSamples::invoice(30);
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        invoice.lines[i].name =
            QStringLiteral("Товар «Ёлка-%1» \"Смесь\" <&> для ООО «Ромашка»  и  ИП Иванов И.И.").arg(i);
        invoice.lines[i].qty = 1000.0 + double(i) * 1.125;
        invoice.lines[i].price = 1234.5678;
    }
    const QByteArray pdf = rendered(invoice);
    const PDFAudit::TextLayer layer = PDFAudit::readText(pdf);
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_GT(document.pageCount(), 1);
    const auto qtBoxes = [&](const QString& text) {
        QPdfSearchModel model;
        model.setDocument(&document);
        model.setSearchString(QString(text).replace(QChar(0x00A0), QLatin1Char(' ')));
        QList<QPair<int, QRectF>> boxes;
        for (int page = 0; page < document.pageCount(); ++page) {
            for (const QPdfLink& link : model.resultsOnPage(page)) {
                QRectF united;
                for (const QRectF& rect : link.rectangles())
                    united = united.isNull() ? rect : united.united(rect);
                boxes.append({page, united});
            }
        }
        return boxes;
    };
    int compared = 0;
    for (const InvoiceLine& line : invoice.lines) {
        for (const QString& text :
             {line.unit, DisplayText::fmtNum(line.qty), DisplayText::fmtPrice(line.price),
              DisplayText::fmtMoney(line.amount())}) {
            SCOPED_TRACE(text.toStdString());
            const QList<PDFAudit::Match> found = PDFAudit::search(layer, text);
            ASSERT_FALSE(found.isEmpty());
            const QList<QPair<int, QRectF>> qt = qtBoxes(text);
            for (const PDFAudit::Match& match : found) {
                const auto [page, box] = match.pages[0];
                EXPECT_TRUE(std::any_of(qt.begin(), qt.end(),
                                        [&](const QPair<int, QRectF>& other) {
                                            return other.first == page &&
                                                   std::abs(other.second.left() - box.left()) < 1.0 &&
                                                   std::abs(other.second.right() - box.right()) < 1.0 &&
                                                   std::abs(other.second.center().y() - box.center().y()) <
                                                       2.0;
                                        }))
                    << page << " " << box.left() << "-" << box.right();
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 4 * invoice.lines.size());
}

TEST(PDFAuditTest, ToleranceIsOneAndAHalfPointBothSidesInclusive) {
    const auto at = [](double left, double right) {
        return QList<PDFAudit::Match>{PDFAudit::Match{{{0, QRectF(QPointF(left, 10), QPointF(right, 20))}}}};
    };
    EXPECT_TRUE(PDFAudit::insideColumn(at(98.5, 201.5), 100, 200));
    EXPECT_FALSE(PDFAudit::insideColumn(at(98.4, 150), 100, 200));
    EXPECT_FALSE(PDFAudit::insideColumn(at(150, 201.6), 100, 200));
    QList<PDFAudit::Match> two = at(10, 20);
    two += at(120, 130);
    EXPECT_TRUE(PDFAudit::insideColumn(two, 100, 200));
    EXPECT_FALSE(PDFAudit::insideColumn({}, 100, 200));
}

// One line whose unit is so long that the table runs off the page: the unit, the price and the
// amount are pushed past the right edge, where the reader finds nothing, while the price and amount
// texts still occur in the summary and the totals (without VAT both state the lines' sum).
Invoice brokenLayout(const QString& number) {
    Invoice invoice = DocumentSamples::invoice(1, VatRate::None);
    invoice.number = number;
    invoice.lines[0].unit = QString(120, QChar(0x0416));
    return invoice;
}

TEST(PDFAuditTest, FindsCellsPushedOutOfTheirColumns) {
    const Audit result = audit(dataWith({brokenLayout("42")}));
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 5) << result.lines.join('\n').toStdString();
    const QRegularExpression unitLine(
        QStringLiteral("^№42: «Ж{120}» вне колонки \\[\\d+\\.\\d-\\d+\\.\\d\\] \\(не найдено\\)$"));
    EXPECT_TRUE(unitLine.match(result.lines[0]).hasMatch()) << result.lines[0].toStdString();
    const QRegularExpression foundElsewhere(QStringLiteral(
        "^№42: «100,50» вне колонки \\[\\d+\\.\\d-\\d+\\.\\d\\] найден: x:\\d+\\.\\d-\\d+\\.\\d( \\| "
        "x:\\d+\\.\\d-\\d+\\.\\d)+$"));
    EXPECT_TRUE(foundElsewhere.match(result.lines[1]).hasMatch()) << result.lines[1].toStdString();
    EXPECT_TRUE(foundElsewhere.match(result.lines[2]).hasMatch()) << result.lines[2].toStdString();
    // The note's unit column is narrower still: the unit is cut there, and that is said too.
    EXPECT_EQ(result.lines[3], QStringLiteral("№42 ТОРГ-12: текст поля «Единица измерения, строка 1» не "
                                              "поместился и обрезан: «") +
                                   QString(120, QChar(0x0416)) + QStringLiteral("»"));
    EXPECT_EQ(result.lines[4], "Проблем: 4");
    // The edges printed are those of the table columns.
    const InvoicePDF::TableColumns columns =
        InvoicePDF::tableColumns(brokenLayout("42"), InvoicePDF::kTextWidth);
    const double unitLeft = InvoicePDF::kMarginLeft + columns[0] + columns[1] + columns[2];
    EXPECT_TRUE(result.lines[0].contains(QString::asprintf("[%.1f-%.1f]", unitLeft, unitLeft + columns[3])));
}

TEST(PDFAuditTest, InvoicesAreCheckedInNumberOrder) {
    Invoice good = DocumentSamples::invoice(2);
    good.number = QStringLiteral("1");
    const Audit result = audit(dataWith({brokenLayout("10"), good, brokenLayout("9")}));
    ASSERT_EQ(result.lines.size(), 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(result.lines[i].startsWith("№9")) << result.lines[i].toStdString();
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(result.lines[i].startsWith("№10")) << result.lines[i].toStdString();
    EXPECT_EQ(result.lines[8], "Проблем: 8");
}

// A line's name whose longest word wraps at its hyphen in the name column («Северо-» ending one line,
// «Западный» beginning the next) while the same word stands whole in the buyer's address, outside
// the column: the word is in its column, and the invoice is clean.
TEST(PDFAuditTest, ANameWordWrappedAtItsHyphenStandsInTheNameColumn) {
    AppData data = dataWith({DocumentSamples::invoice(1)});
    data.counterparties[0].address =
        QStringLiteral("191000, Северо-Западный федеральный округ, г. Санкт-Петербург");
    Invoice& invoice = data.invoices[0];
    const InvoicePDF::TableColumns columns = InvoicePDF::tableColumns(invoice, InvoicePDF::kTextWidth);
    const double left = InvoicePDF::kMarginLeft + columns[0];
    const double right = left + columns[1];
    const auto inColumn = [&](const PdfWord& word) {
        return word.box.left() >= left - 1.5 && word.box.right() <= right + 1.5;
    };
    // Short words before the long one, more of them each time, until the line breaks at its hyphen.
    bool wrapped = false;
    for (int count = 1; count < 120 && !wrapped; ++count) {
        invoice.lines[0].name =
            QStringList(count, QStringLiteral("аб")).join(u' ') + QStringLiteral(" Северо-Западный");
        const PdfReadBack back = readPdf(rendered(invoice));
        const QList<PdfWord> first = back.find(QStringLiteral("Северо-"));
        const QList<PdfWord> second = back.find(QStringLiteral("Западный"));
        wrapped = std::any_of(first.begin(), first.end(), inColumn) &&
                  std::any_of(second.begin(), second.end(), inColumn);
    }
    ASSERT_TRUE(wrapped) << "a name that wraps at the hyphen";
    const QByteArray pdf =
        InvoicePDF::render(invoice, data.organization, data.settings, data.counterparties[0]).pdf;
    const QList<PDFAudit::Match> matches =
        PDFAudit::search(PDFAudit::readText(pdf), QStringLiteral("Северо-Западный"));
    EXPECT_EQ(matches.size(), 2) << "the address, and the name over two lines";
    EXPECT_TRUE(PDFAudit::insideColumn(matches, left, right));
    const Audit result = audit(data);
    EXPECT_EQ(result.lines, QStringList({"OK: все ячейки в границах колонок (1 счетов)"}));
    EXPECT_EQ(result.status, 0);
}

// A word is found wrapped at its hyphens only with its pieces at the end of one line and the start of
// the next, on one page; the match spans the pieces, inside the column or not.
TEST(PDFAuditTest, AWordWrappedAtAHyphenIsFoundOnConsecutiveLines) {
    struct Piece {
        int page;
        const char* text;
        QRectF box;
    };
    const struct Case {
        const char* name;
        const char* word;
        QList<Piece> pieces;
        QList<QRectF> found;
    } cases[] = {
        {"the next line, at its start",
         "Северо-Западный",
         {{0, "Северо-", QRectF(300, 100, 40, 10)}, {0, "Западный", QRectF(72, 110, 45, 10)}},
         {QRectF(72, 100, 268, 20)}},
        {"the same line",
         "Северо-Западный",
         {{0, "Северо-", QRectF(100, 100, 40, 10)}, {0, "Западный", QRectF(141, 100, 45, 10)}},
         {}},
        {"two lines down",
         "Северо-Западный",
         {{0, "Северо-", QRectF(300, 100, 40, 10)}, {0, "Западный", QRectF(72, 121, 45, 10)}},
         {}},
        {"the next line, right of the first piece",
         "Северо-Западный",
         {{0, "Северо-", QRectF(100, 100, 40, 10)}, {0, "Западный", QRectF(150, 110, 45, 10)}},
         {}},
        {"the next line, starting where the first piece ends",
         "Северо-Западный",
         {{0, "Северо-", QRectF(100, 100, 40, 10)}, {0, "Западный", QRectF(140, 110, 45, 10)}},
         {}},
        {"the same line, further left",
         "Северо-Западный",
         {{0, "Северо-", QRectF(300, 100, 40, 10)}, {0, "Западный", QRectF(72, 100, 45, 10)}},
         {}},
        {"broken inside its letters, not at the hyphen",
         "Северо-Западный",
         {{0, "Северо-За", QRectF(300, 100, 50, 10)}, {0, "падный", QRectF(72, 110, 35, 10)}},
         {}},
        {"the next page",
         "Северо-Западный",
         {{0, "Северо-", QRectF(300, 100, 40, 10)}, {1, "Западный", QRectF(72, 110, 45, 10)}},
         {}},
        {"three lines",
         "Ростов-на-Дону",
         {{0, "Ростов-", QRectF(300, 100, 40, 10)},
          {0, "на-", QRectF(72, 110, 15, 10)},
          {0, "Дону", QRectF(72, 120, 25, 10)}},
         {QRectF(72, 100, 268, 30)}},
        {"two lines, a hyphen kept inside",
         "Ростов-на-Дону",
         {{0, "Ростов-на-", QRectF(300, 100, 55, 10)}, {0, "Дону", QRectF(72, 110, 25, 10)}},
         {QRectF(72, 100, 283, 20)}},
        {"a hyphen after the first letter",
         "В-Сити",
         {{0, "В-", QRectF(300, 100, 10, 10)}, {0, "Сити", QRectF(72, 110, 25, 10)}},
         {QRectF(72, 100, 238, 20)}},
        {"a leading minus is no break",
         "-50,00",
         {{0, "-", QRectF(300, 100, 5, 10)}, {0, "50,00", QRectF(72, 110, 25, 10)}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFAudit::TextLayer layer;
        layer.readable = true;
        for (const Piece& piece : c.pieces) {
            layer.places[QString::fromUtf8(piece.text)].append(layer.words.size());
            layer.words.append({piece.page, QString::fromUtf8(piece.text), piece.box});
        }
        QList<QRectF> found;
        for (const PDFAudit::Match& match : PDFAudit::search(layer, QString::fromUtf8(c.word))) {
            ASSERT_EQ(match.pages.size(), 1);
            found << match.pages[0].second;
        }
        EXPECT_EQ(found, c.found);
    }
    // A wrapped word that leaves the column is outside it, as a whole one is.
    PDFAudit::TextLayer layer;
    layer.readable = true;
    layer.words = {{0, QStringLiteral("Северо-"), QRectF(390, 100, 40, 10)},
                   {0, QStringLiteral("Западный"), QRectF(72, 110, 45, 10)}};
    layer.places[QStringLiteral("Северо-")] = {0};
    layer.places[QStringLiteral("Западный")] = {1};
    const QList<PDFAudit::Match> outside = PDFAudit::search(layer, QStringLiteral("Северо-Западный"));
    ASSERT_EQ(outside.size(), 1);
    EXPECT_FALSE(PDFAudit::insideColumn(outside, 71.3, 394.3));
    EXPECT_TRUE(PDFAudit::insideColumn(outside, 71.3, 430.0));
}

TEST(PDFAuditTest, QuantitiesWithNoBreakGroupingAreFound) {
    Invoice invoice = DocumentSamples::invoice(1);
    invoice.lines[0].qty = 1234.5;
    const Audit result = audit(dataWith({invoice}));
    EXPECT_EQ(result.lines, QStringList({"OK: все ячейки в границах колонок (1 счетов)"}));
}

} // namespace

// The check reads words and rules from the PDF itself: a word drawn over another, and a rule through a
// word, are found with their page; a caption under its rule and words side by side are not.
TEST(PDFAuditTest, OverprintIsFoundWithItsPageAndText) {
    InvoicePDF::PdfCanvas canvas(300, 200);
    cairo_t* cr = canvas.context();
    InvoicePDF::drawText(cr, QStringLiteral("Слева Справа"), 10, 10, 280, 10);
    InvoicePDF::strokeLine(cr, {10, 30}, {200, 30}, InvoicePDF::kBlack, 0.6);
    InvoicePDF::drawText(cr, QStringLiteral("подпись"), 10, 30.3, 190, 5.5);
    canvas.newPage();
    InvoicePDF::drawText(cr, QStringLiteral("Первое"), 10, 10, 280, 10);
    InvoicePDF::drawText(cr, QStringLiteral("Второе"), 14, 13, 280, 10);
    InvoicePDF::drawText(cr, QStringLiteral("Зачёркнуто"), 10, 50, 280, 10);
    InvoicePDF::strokeLine(cr, {5, 56}, {150, 56}, InvoicePDF::kBlack, 0.6);
    InvoicePDF::strokeLine(cr, {30, 40}, {30, 70}, InvoicePDF::kBlack, 0.6);
    const QByteArray pdf = canvas.finish();
    const std::optional<QList<QList<QLineF>>> lines = PdfPages::strokedLines(pdf);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ(PDFAudit::overprints(PDFAudit::readText(pdf), *lines),
              QStringList({"стр. 2: «Первое» напечатано поверх «Второе»",
                           "стр. 2: линия проходит через «Зачёркнуто»"}));
}

// Two words overlap when they share more than a quarter of the lower one's height and half a point
// across: rows on both sides of each threshold, a third of the height among them.
TEST(PDFAuditTest, WordsSharingMoreThanAQuarterOfTheirHeightAreOverprinted) {
    const struct Case {
        double shareOfHeight;
        double across;
        bool found;
    } cases[] = {
        {0.20, 10, false}, {0.24, 10, false},     {0.26, 10, true},     {1.0 / 3, 10, true},
        {0.5, 10, true},   {1.0 / 3, 0.4, false}, {1.0 / 3, 0.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 of the height, %2 across").arg(c.shareOfHeight).arg(c.across).toStdString());
        PDFAudit::TextLayer layer;
        layer.readable = true;
        // The upper word is the taller one: the share counts of the lower word's height.
        layer.words = {{0, QStringLiteral("Верх"), QRectF(100, 100, 40, 12)},
                       {0, QStringLiteral("Низ"), QRectF(140 - c.across, 112 - c.shareOfHeight * 9, 30, 9)}};
        const QStringList found = PDFAudit::overprints(layer, {});
        EXPECT_EQ(found, c.found ? QStringList{"стр. 1: «Верх» напечатано поверх «Низ»"} : QStringList());
    }
}

// The notes are checked too: the long buyer prints clean, and every finding names the note.
TEST(PDFAuditTest, NotesOfLongBuyersPrintNoTextOverText) {
    AppData data = dataWith({DocumentSamples::invoice(2)});
    // Its three lines once printed the note's head over itself.
    data.counterparties = {DocumentSamples::longBuyer()};
    data.invoices[0].counterpartyId = data.counterparties[0].id;
    data.invoices[0].lines[0].price = 8878878.78;
    // A text cut by an earlier drawing on this thread is not this note's.
    InvoicePDF::PdfCanvas canvas(100, 100);
    InvoicePDF::drawFitted(canvas.context(), QStringLiteral("Раньше"), QStringLiteral("раньше"),
                           InvoicePDF::Fitted{5, 1, true, 5}, 0, 0, 10);
    const Audit result = audit(data);
    EXPECT_EQ(result.lines, QStringList({"OK: все ячейки в границах колонок (1 счетов)"}));
    EXPECT_EQ(result.status, 0);
}
