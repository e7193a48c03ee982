/*
 * Checks the workbooks that DocXlsx builds from invoices, as invoice sheets and as waybill sheets.
 * The cheaper tests inspect the Xlsx::Sheet values and name strings in memory; the others write an
 * .xlsx into a temporary directory and read it back as JSON cells, as a PDF printed by LibreOffice
 * or as a CSV it converts. The tests share a fixture with one seller, one buyer and a two-line
 * invoice, which they change in place or copy. Many expectations use fixed row positions, so
 * adding a head, table or totals row to the layout shifts them in several tests at once.
 */
#include "documents/DocXlsx.h"

#include "documents/DocumentSamples.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "documents/SpreadsheetPrint.h"
#include "documents/XlsxReadBack.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes Moscow wall-clock time and returns the instant in UTC, so 9:00 on 1 March 2025 becomes
// 06:00 UTC. Tests can thus state dates as they should appear on the documents, whatever time zone
// the machine runs in.
QDateTime moscow(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Moscow")).toUTC();
}

// The text of the cell in column A of every row ("" for a row without one).
QStringList columnA(const Xlsx::Sheet& sheet) {
    QStringList texts;
    for (const Xlsx::Row& row : sheet.rows) {
        // A first cell that holds a number also gives "", because get_if returns null for it. Item
        // rows, which start with their line number, therefore look the same as the empty separator
        // rows in the lists compared below.
        const auto* text = row.isEmpty() ? nullptr : std::get_if<Xlsx::TextCell>(&row.first());
        texts << (text ? text->text : QString());
    }
    return texts;
}

// A name of `words` words, each the stem and its number (Альфа7), in «», "" or <&> about it.
QString longName(const QString& stem, int words) {
    // The three wrappings rotate by number: 1 gives "Альфа1" in straight quotes, 2 gives
    // <Альфа2&>, 3 gives «Альфа3». Quotes, angle brackets and ampersands have to be escaped in
    // XML, so a long name tests that along with the wrapping.
    QStringList parts;
    for (int i = 1; i <= words; ++i) {
        const QString word = stem + QString::number(i);
        parts << (i % 3 == 0   ? QStringLiteral("«%1»").arg(word)
                  : i % 3 == 1 ? QStringLiteral("\"%1\"").arg(word)
                               : QStringLiteral("<%1&>").arg(word));
    }
    return parts.join(u' ');
}

// Where the words of longName(stem, …) stand on the printed pages from `first` to before `end`: each
// word's number to its page and the top of its box.
QMap<int, std::pair<int, int>> printedWords(const PdfReadBack& printed, int first, int end,
                                            const QString& stem) {
    // The pattern isn't anchored, so the quotes or brackets around a word don't matter, and the
    // greedy digits read Альфа12 as 12 rather than 1.
    const QRegularExpression pattern(QRegularExpression::escape(stem) + QStringLiteral("(\\d+)"));
    QMap<int, std::pair<int, int>> found;
    for (const PdfWord& word : printed.words) {
        // The map is keyed by word number, so its size tells how many different words were
        // printed; a word met twice counts once and keeps the later place. Rounding the top of the
        // box lets words of one line share a value despite small fractional differences.
        const QRegularExpressionMatch match = pattern.match(word.text);
        if (word.page >= first && word.page < end && match.hasMatch())
            found.insert(match.captured(1).toInt(), {word.page, int(std::lround(word.box.top()))});
    }
    return found;
}

// The lines the words take.
int printedLines(const QMap<int, std::pair<int, int>>& words) {
    // A line is a distinct pair of page and top. The page has to be part of it, or lines at the
    // same height on two pages would be counted as one.
    QSet<std::pair<int, int>> lines;
    for (const std::pair<int, int>& at : words)
        lines.insert(at);
    return int(lines.size());
}

// GoogleTest builds a new fixture object for each test, so a test may change data and invoice
// freely without affecting the others. Within one test the changes stay, which matters to the
// loops that reuse them from case to case.
class DocXlsxTest : public ::testing::Test {
protected:
    // The invoice refers to its parties by id, so data is filled first and the ids are copied from
    // it. A test that replaces a party must keep these ids matching, since the sheets take the
    // names and requisites from data.
    DocXlsxTest() {
        data.organizations = {DocumentSamples::company()};
        data.defaultOrganizationId = data.organizations.first().id;
        data.counterparties = {DocumentSamples::buyer()};
        invoice = DocumentSamples::invoice(2, VatRate::R20);
        invoice.organizationId = data.organizations.first().id;
        invoice.counterpartyId = data.counterparties.first().id;
    }

    // Goes through DocXlsx::sheets rather than a naming function, so the result shows the sorting,
    // the length limit and the numbering of duplicates together.
    QStringList namesOf(const QList<Invoice>& invoices, DocKind kind = DocKind::Invoice) const {
        QStringList names;
        for (const Xlsx::Sheet& sheet : DocXlsx::sheets(invoices, kind, data))
            names << sheet.name;
        return names;
    }

    // The fixture's invoice under another number and date.
    Invoice dated(const char* number, const QDateTime& date) const {
        // The copy keeps the lines, VAT rate and party ids of the fixture's invoice as they are at
        // the time of the call, including changes the test has already made. The number is decoded
        // as UTF-8 because some tests pass Cyrillic.
        Invoice inv = invoice;
        inv.number = QString::fromUtf8(number);
        inv.date = date;
        return inv;
    }

    AppData data;
    Invoice invoice;
};

} // namespace

// Fixes the whole layout for two lines and no note. Counting from 0: title, seller, buyer, empty
// row, header at 4, items at 5 and 6, empty row, then subtotal, VAT and total at 8 to 10.
TEST_F(DocXlsxTest, InvoiceSheetHeadTableAndTotals) {
    const Xlsx::Sheet sheet = DocXlsx::sheet(invoice, DocKind::Invoice, data);
    EXPECT_EQ(sheet.name, QStringLiteral("Счёт 42 05.03.2025"));
    EXPECT_EQ(sheet.columnWidths, (QMap<int, double>{{1, 5}, {2, 58}, {3, 7}, {4, 9}, {5, 12}, {6, 14}}));
    EXPECT_EQ(columnA(sheet),
              (QStringList{QStringLiteral("СЧЁТ НА ОПЛАТУ № 42 от 05.03.2025"),
                           QStringLiteral("Продавец: ООО «Тест» (ИНН 7712345678, КПП 770101001)"),
                           QStringLiteral("Покупатель: ООО «Ромашка» (ИНН 7701234567)"), QString(),
                           QStringLiteral("№"), QString(), QString(), QString(), QStringLiteral("Итого:"),
                           QStringLiteral("НДС 20%:"), QStringLiteral("Всего к оплате:")}));
    using namespace Xlsx;
    EXPECT_EQ(sheet.rows[0],
              (Row{TextCell{QStringLiteral("СЧЁТ НА ОПЛАТУ № 42 от 05.03.2025"), Style::Bold}}));
    EXPECT_EQ(sheet.rows[4], (Row{TextCell{QStringLiteral("№"), Style::Header},
                                  TextCell{QStringLiteral("Наименование"), Style::Header},
                                  TextCell{QStringLiteral("Ед."), Style::Header},
                                  TextCell{QStringLiteral("Кол-во"), Style::Header},
                                  TextCell{QStringLiteral("Цена, ₽"), Style::Header},
                                  TextCell{QStringLiteral("Сумма, ₽"), Style::Header}}));
    EXPECT_EQ(sheet.rows[6], (Row{NumberCell{2}, TextCell{QStringLiteral("Товар номер 2"), Style::Wrapped},
                                  TextCell{QStringLiteral("шт")}, NumberCell{2},
                                  NumberCell{201, Style::Money}, NumberCell{402, Style::Money}}));
    // The empty text cells hold places: cells are positioned by their index in the row, so four of
    // them after the label put the amount into column F under the line amounts. The figures are
    // 100.5 + 402 = 502.5, and with 20% VAT 603.
    EXPECT_EQ(sheet.rows[8], (Row{TextCell{QStringLiteral("Итого:")}, TextCell{}, TextCell{}, TextCell{},
                                  TextCell{}, NumberCell{502.5, Style::Money}}));
    EXPECT_EQ(sheet.rows[10], (Row{TextCell{QStringLiteral("Всего к оплате:"), Style::Bold}, TextCell{},
                                   TextCell{}, TextCell{}, TextCell{}, NumberCell{603, Style::BoldMoney}}));
}

TEST_F(DocXlsxTest, MoneyCellsHoldWholeKopecks) {
    // Sums of rounded line amounts that doubles do not hold exactly.
    struct Case {
        VatRate rate;
        QList<double> prices;
        double subtotal;
        double total;
    };
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, not 0.3. The sheet must hold the value
    // rounded to kopecks, and the VAT case shows the same for a total derived from such a sum: 0.3
    // plus 10% is 0.33.
    const Case cases[] = {
        {VatRate::None, {1000.01, 2074.96}, 3074.97, 3074.97},
        {VatRate::None, {0.1, 0.2}, 0.3, 0.3},
        {VatRate::R10, {0.1, 0.2}, 0.3, 0.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.subtotal).toStdString());
        invoice.vatRate = c.rate;
        invoice.lines.clear();
        for (double price : c.prices)
            invoice.lines << DocumentSamples::line(QStringLiteral("Услуга"), 1, price);
        // Guards the case itself: if the plain sum already equalled the expected value, the checks
        // below would pass without any rounding in the sheet.
        ASSERT_NE(invoice.subtotal(), c.subtotal) << "the case needs a sum with a binary tail";
        const Xlsx::Sheet sheet = DocXlsx::sheet(invoice, DocKind::Invoice, data);
        // Five rows come before the items (title, seller, buyer, empty row, header) and one empty
        // row follows them, so with two prices the subtotal is at index 8. This holds only while
        // the invoice has no note, which would add a head row.
        const qsizetype subtotalRow = c.prices.size() + 6;
        EXPECT_EQ(std::get<Xlsx::NumberCell>(sheet.rows[subtotalRow][5]).value, c.subtotal);
        EXPECT_EQ(std::get<Xlsx::NumberCell>(sheet.rows.last()[5]).value, c.total);
        // Comparing cell values isn't enough, because the number is turned into text once more on
        // its way into the file. The search for a run of zeros catches a tail such as
        // 0.30000000000000004 in any cell of the sheet.
        const QString xml = Xlsx::sheetXml(sheet);
        EXPECT_TRUE(xml.contains(QStringLiteral("<v>%1</v>").arg(Xlsx::numberText(c.subtotal))))
            << xml.toStdString();
        EXPECT_FALSE(xml.contains(QStringLiteral("00000"))) << xml.toStdString();
    }
}

// A price may have more than two decimals while the line amount is rounded to kopecks. If the
// price were shown rounded as well, quantity times the visible price would no longer give the
// visible amount.
TEST_F(DocXlsxTest, PriceWithFractionsOfAKopeckShowsThemSoTheRowMultipliesOut) {
    invoice.vatRate = VatRate::None;
    invoice.lines.clear();
    for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines())
        invoice.lines << DocumentSamples::line(QString::fromUtf16(l.name), l.qty, l.price);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prices.xlsx"));
    ASSERT_TRUE(Xlsx::write(DocXlsx::sheets({invoice}, DocKind::Waybill, data) +
                                DocXlsx::sheets({invoice}, DocKind::Invoice, data),
                            path));
    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 2);
    for (const QJsonValue& sheet : book) {
        SCOPED_TRACE(sheet.toObject().value(QStringLiteral("name")).toString().toStdString());
        const QJsonObject cells = sheet.toObject().value(QStringLiteral("cells")).toObject();
        // The lines start under the header row («№» in column A).
        int row = 1;
        // The header's place differs by kind: the waybill has a basis row, which puts the header
        // in row 6, while the invoice without a note has it in row 5. The bound of 10 ends the
        // search if no header is found, and the checks below then fail instead of the loop running
        // on.
        while (row < 10 &&
               cells.value(QStringLiteral("A%1").arg(row)).toObject().value(QStringLiteral("v")) !=
                   QJsonValue(QStringLiteral("№")))
            ++row;
        ++row;
        for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines()) {
            SCOPED_TRACE(l.priceText);
            // Column E holds the price and F the amount. The stored price must equal the input
            // exactly; only the number format decides how many decimals are seen.
            const QJsonObject price = cells.value(QStringLiteral("E%1").arg(row)).toObject();
            const QJsonObject amount = cells.value(QStringLiteral("F%1").arg(row)).toObject();
            ++row;
            EXPECT_EQ(price.value(QStringLiteral("v")).toDouble(), l.price);
            // Whole kopecks keep the money format; fractions of a kopeck show up to four decimals.
            const bool fractional = QString::fromUtf8(l.priceText).section(u',', 1).size() > 2;
            EXPECT_EQ(price.value(QStringLiteral("fmt")).toString(),
                      fractional ? QStringLiteral("#,##0.00##") : QStringLiteral("#,##0.00"));
            EXPECT_EQ(amount.value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.00"));
            // The expected text is in Russian notation, so its grouping spaces are removed and the
            // decimal comma becomes a point: "1 234,50" would be compared as 1234.50.
            EXPECT_EQ(QString::number(amount.value(QStringLiteral("v")).toDouble(), 'f', 2),
                      QString::fromUtf8(l.amountText).remove(u' ').replace(u',', u'.'));
        }
    }
}

// Uses the twelve-line sample so that the page setup is checked on a fuller document, with the
// seller id set to the one in data. Invoices are written first and waybills second, and the
// orientations array below follows that order.
TEST_F(DocXlsxTest, SheetsPrintOnA4OnePageWide) {
    Invoice many = DocumentSamples::stressInvoice12();
    many.organizationId = invoice.organizationId;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.xlsx"));
    ASSERT_TRUE(Xlsx::write(DocXlsx::sheets({many}, DocKind::Invoice, data) +
                                DocXlsx::sheets({many}, DocKind::Waybill, data),
                            path));
    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 2);
    const QString orientations[] = {QStringLiteral("portrait"), QStringLiteral("landscape")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(orientations[i].toStdString());
        const QJsonObject page = book[i].toObject().value(QStringLiteral("page")).toObject();
        EXPECT_EQ(page.value(QStringLiteral("paperSize")).toInt(), 9) << "A4";
        EXPECT_EQ(page.value(QStringLiteral("orientation")).toString(), orientations[i]);
        EXPECT_TRUE(page.value(QStringLiteral("fitToPage")).toBool());
        EXPECT_EQ(page.value(QStringLiteral("fitToWidth")).toInt(), 1);
        EXPECT_EQ(page.value(QStringLiteral("fitToHeight")).toInt(), 0) << "as many pages down as it takes";
    }
}

TEST_F(DocXlsxTest, NumbersUpToAThousandBillionPrintWholeInLibreOffice) {
    using DocumentSamples::line;
    // This invoice keeps the 20% VAT, so its totals follow from the two lines: 1,001,234,567.89 in
    // sum, 200,246,913.58 of VAT after rounding, 1,201,481,481.47 to pay. The other one has no
    // VAT, so its price, amount, subtotal and total are all the same figure.
    Invoice billion = dated("1", invoice.date);
    billion.lines = {line(QStringLiteral("Товар"), 1, 1e9), line(QStringLiteral("Товар"), 1, 1234567.8901)};
    Invoice most = dated("2", invoice.date);
    most.vatRate = VatRate::None;
    most.lines = {line(QStringLiteral("Товар"), 1, 999999999999.99)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    ASSERT_TRUE(Xlsx::write(DocXlsx::sheets({billion, most}, DocKind::Invoice, data) +
                                DocXlsx::sheets({billion, most}, DocKind::Waybill, data),
                            path));
    const PdfReadBack printed = readPdf(printedByLibreOffice(path, dir.path()));
    ASSERT_EQ(printed.pageCount(), 4);
    // A spreadsheet prints # signs in place of a number that doesn't fit its column, so one such
    // sign on the pages means that a column is too narrow.
    EXPECT_FALSE(printed.allText().contains(u'#')) << printed.allText().toStdString();
    struct Case {
        const char* shown;
        int times; // on both kinds of sheet
    };
    // Each count is the number of cells per sheet times the two kinds. The billion is both price
    // and amount, giving 4; 999,999,999,999.99 fills price, amount, subtotal and total, giving 8.
    // The price 1,234,567.8901 keeps four decimals while its amount is rounded to 1,234,567.89, so
    // they are counted apart.
    const Case cases[] = {
        {"1,000,000,000.00", 4}, {"1,234,567.8901", 2},   {"1,234,567.89", 2},       {"1,001,234,567.89", 2},
        {"200,246,913.58", 2},   {"1,201,481,481.47", 2}, {"999,999,999,999.99", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printed.find(QString::fromLatin1(c.shown)).size(), c.times);
    }
}

TEST_F(DocXlsxTest, LongNamesWrapInRowsThatHoldThemAndLeaveThePrintedScale) {
    struct Text {
        const char* stem;
        int words;
        int row; // on both kinds of sheet
    };
    // Rows 2 to 4 are seller, buyer and basis; 5 is empty, 6 is the header, and the items start at
    // 7. Row 9 is left out because it holds the short name. Each stem is different so that the
    // words of one text can be found among all the printed ones.
    const Text texts[] = {{"Альфа", 40, 2},  {"Бета", 40, 3},    {"Гамма", 30, 4},
                          {"Дельта", 45, 7}, {"Эпсилон", 60, 8}, {"Зета", 45, 10}};
    // The long-named parties are added under new ids instead of replacing the existing ones, so
    // the plain invoice below still prints the short names and can serve as the measure.
    Organization seller = data.organizations.first();
    seller.id = QUuid::createUuid();
    seller.name = longName(QStringLiteral("Альфа"), 40);
    Counterparty buyer = data.counterparties.first();
    buyer.id = QUuid::createUuid();
    buyer.name = longName(QStringLiteral("Бета"), 40);
    data.organizations << seller;
    data.counterparties << buyer;
    Invoice named = dated("Д-77", invoice.date);
    named.organizationId = seller.id;
    named.counterpartyId = buyer.id;
    // A basis of two paragraphs: the line break starts a line of its own.
    named.note = longName(QStringLiteral("Гамма"), 30)
                     .replace(QStringLiteral(" <Гамма14&>"), QStringLiteral("\n<Гамма14&>"));
    // The waybill takes its number and basis from torg12, the invoice from its own fields. Setting
    // both alike puts the same text in the same rows on both kinds of sheet, which lets one table
    // of expectations serve for both.
    named.torg12 = Torg12Data{};
    named.torg12->number = named.number;
    named.torg12->basis = named.note;
    named.lines = {DocumentSamples::line(longName(QStringLiteral("Дельта"), 45), 2, 10),
                   DocumentSamples::line(longName(QStringLiteral("Эпсилон"), 60), 1, 5),
                   DocumentSamples::line(QStringLiteral("Короткое"), 1, 1),
                   DocumentSamples::line(longName(QStringLiteral("Зета"), 45), 3, 7)};
    // Its earlier date sorts it before the long-named invoice, so the four sheets are plain and
    // named invoice, then plain and named waybill. It has a basis too, so both have the same head
    // rows and differ only in the length of their texts.
    Invoice plain = dated("К-5", moscow(2025, 3, 1, 9));
    plain.note = QStringLiteral("Договор");
    plain.torg12 = Torg12Data{};
    plain.torg12->number = plain.number;
    plain.torg12->basis = plain.note;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.xlsx"));
    ASSERT_TRUE(Xlsx::write(DocXlsx::sheets({plain, named}, DocKind::Invoice, data) +
                                DocXlsx::sheets({plain, named}, DocKind::Waybill, data),
                            path));
    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 4);
    // The numbers Д-77 and К-5 serve as marks for finding the sheets in the PDF. Each must be
    // printed exactly once per sheet, in the title, or the page ranges below would be wrong.
    const PdfReadBack printed = readPdf(printedByLibreOffice(path, dir.path()));
    // Each sheet begins a page with its title; the one with long names may take more than one.
    const QList<PdfWord> titles = printed.find(QStringLiteral("Д-77"));
    const QList<PdfWord> plainTitles = printed.find(QStringLiteral("К-5"));
    ASSERT_EQ(titles.size(), 2);
    ASSERT_EQ(plainTitles.size(), 2);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "invoice" : "waybill");
        // Picks the sheet with long names: index 1 for the invoice and 3 for the waybill.
        const QJsonObject read = book[kind * 2 + 1].toObject();
        EXPECT_EQ(read["merged"].toArray(),
                  (QJsonArray{QStringLiteral("A2:F2"), QStringLiteral("A3:F3"), QStringLiteral("A4:F4")}));
        const PdfWord& title = titles[kind];
        // The sheets are fitted to one page in width, so a text that made the sheet wider would
        // shrink everything on it. The height of the title's box shows the scale that was actually
        // used.
        const PdfWord& plainTitle = plainTitles[kind];
        // Long names leave the page at the scale of a sheet with short ones.
        EXPECT_NEAR(title.box.height(), plainTitle.box.height(), plainTitle.box.height() * 0.01);
        // The named invoice ends where the plain waybill begins; the named waybill is the last
        // sheet and runs to the end of the document. Without this limit the words of both sheets
        // would be mixed, as they carry the same texts.
        const int end = kind == 0 ? plainTitles[1].page : printed.pageCount();
        for (const Text& text : texts) {
            SCOPED_TRACE(text.stem);
            const QMap<int, std::pair<int, int>> words =
                printedWords(printed, title.page, end, QString::fromUtf8(text.stem));
            EXPECT_EQ(words.size(), text.words) << "every word printed, none cut off";
            const int lines = printedLines(words);
            // A text that fits on one line would prove nothing about wrapping, so this keeps the
            // samples long enough.
            EXPECT_GT(lines, 1);
            const double height = read["heights"].toObject()[QString::number(text.row)].toDouble();
            // The row must give each printed line at least 15 units of height. With the upper
            // bound below, a text of 4 lines needs a row between 60 and 90 high.
            EXPECT_GE(height, lines * 15.0);
            // Rows are sized for the narrower columns and taller lines of other readers, so
            // LibreOffice leaves some room; not more than a quarter and a line.
            EXPECT_LE(height, (lines * 1.25 + 1) * 15.0);
            // The head texts are in column A, merged across to F, while the item names are in
            // column B; the row number tells which of the two to look at.
            EXPECT_TRUE(
                read["cells"]
                    .toObject()[QStringLiteral("%1%2").arg(QChar(text.row < 5 ? u'A' : u'B')).arg(text.row)]
                    .toObject()["wrap"]
                    .toBool());
        }
        EXPECT_FALSE(read["heights"].toObject().contains(QStringLiteral("9")))
            << "a short name keeps its row";
    }
}

// Covers the rows above the table, whose number varies. An invoice has a basis row only when it
// has a note, while a waybill has one with or without its own data. A missing buyer leaves a dash,
// not a missing row.
TEST_F(DocXlsxTest, HeadRowsFollowTheKindTheNoteAndTheParties) {
    struct Case {
        const char* what;
        DocKind kind;
        QString note;
        std::optional<Torg12Data> torg;
        bool counterparty;
        QStringList head; // rows before the empty row
    };
    Torg12Data torg;
    torg.number = QStringLiteral("Т-7");
    torg.date = moscow(2025, 3, 1, 10);
    torg.basis = QStringLiteral("договор 5");
    const QString seller = QStringLiteral("ООО «Тест» (ИНН 7712345678, КПП 770101001)");
    // In the last case the note is set but must not show: a waybill without its own data takes
    // number and date from the invoice and names that invoice as the basis. There the day has no
    // leading zero, 5.03.2025, unlike the 05.03.2025 of the title.
    const Case cases[] = {
        {"invoice with a note",
         DocKind::Invoice,
         QStringLiteral("Договор 1"),
         std::nullopt,
         true,
         {QStringLiteral("СЧЁТ НА ОПЛАТУ № 42 от 05.03.2025"), QStringLiteral("Продавец: ") + seller,
          QStringLiteral("Покупатель: ООО «Ромашка» (ИНН 7701234567)"),
          QStringLiteral("Основание: Договор 1")}},
        {"invoice without a counterparty",
         DocKind::Invoice,
         QString(),
         std::nullopt,
         false,
         {QStringLiteral("СЧЁТ НА ОПЛАТУ № 42 от 05.03.2025"), QStringLiteral("Продавец: ") + seller,
          QStringLiteral("Покупатель: —")}},
        {"waybill with its data",
         DocKind::Waybill,
         QString(),
         torg,
         true,
         {QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ № Т-7 от 01.03.2025"),
          QStringLiteral("Грузоотправитель: ") + seller,
          QStringLiteral("Грузополучатель: ООО «Ромашка» (ИНН 7701234567)"),
          QStringLiteral("Основание: договор 5")}},
        {"waybill without data",
         DocKind::Waybill,
         QStringLiteral("не печатается"),
         std::nullopt,
         true,
         {QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ № 42 от 05.03.2025"),
          QStringLiteral("Грузоотправитель: ") + seller,
          QStringLiteral("Грузополучатель: ООО «Ромашка» (ИНН 7701234567)"),
          QStringLiteral("Основание: счёт № 42 от 5.03.2025")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Invoice inv = invoice;
        inv.note = c.note;
        inv.torg12 = c.torg;
        if (!c.counterparty)
            inv.counterpartyId.reset();
        const QStringList rows = columnA(DocXlsx::sheet(inv, c.kind, data));
        EXPECT_EQ(rows.mid(0, c.head.size()), c.head);
        // QStringList::value returns an empty string past the end instead of failing, so this
        // check alone would accept a list that is too short. The next one, which needs the header
        // right after the empty row, rules that out.
        EXPECT_EQ(rows.value(c.head.size()), QString());
        EXPECT_EQ(rows.value(c.head.size() + 1), QStringLiteral("№"));
    }
}

// The brackets after the seller's name hold only the requisites that are filled in, and vanish
// when there are none. No VAT and a zero rate are different cases: the first has no VAT row, the
// second prints one with 0%.
TEST_F(DocXlsxTest, SellerRequisitesAndVatRows) {
    struct Case {
        QString inn;
        QString kpp;
        VatRate rate;
        QString seller;
        QStringList totals;
    };
    const QString name = data.organizations.first().name;
    const Case cases[] = {
        {QString(),
         QString(),
         VatRate::None,
         name,
         {QStringLiteral("Итого:"), QStringLiteral("Всего к оплате:")}},
        {QString(),
         QStringLiteral("770101001"),
         VatRate::Zero,
         name + QStringLiteral(" (КПП 770101001)"),
         {QStringLiteral("Итого:"), QStringLiteral("НДС 0%:"), QStringLiteral("Всего к оплате:")}},
        {QStringLiteral("7701234567"),
         QString(),
         VatRate::Inside20,
         name + QStringLiteral(" (ИНН 7701234567)"),
         {QStringLiteral("Итого:"), QStringLiteral("В том числе НДС 20%:"),
          QStringLiteral("Всего к оплате:")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seller.toStdString());
        // Every case sets all three values, because data and invoice keep what the previous case
        // left in them.
        data.organizations.first().inn = c.inn;
        data.organizations.first().kpp = c.kpp;
        invoice.vatRate = c.rate;
        const QStringList rows = columnA(DocXlsx::sheet(invoice, DocKind::Invoice, data));
        EXPECT_EQ(rows[1], QStringLiteral("Продавец: ") + c.seller);
        // The totals are counted from the end of the sheet, as their number depends on the VAT
        // rate. The empty row checked after them shows that no other row has slipped in above.
        EXPECT_EQ(rows.mid(rows.size() - c.totals.size()), c.totals);
        EXPECT_EQ(rows[rows.size() - c.totals.size() - 1], QString());
    }
}

// With equal dates, 9 goes before 10, so numbers are ordered by value and not as text. In the
// second list the time of day decides: 9:00 comes before 9:30 on the same day, although 10 is the
// greater number.
TEST_F(DocXlsxTest, SheetsAreOrderedByDateThenNumber) {
    const QDateTime nine = moscow(2025, 1, 5, 9);
    EXPECT_EQ(namesOf({dated("10", nine), dated("9", nine), dated("11", moscow(2025, 1, 4, 10))}),
              (QStringList{QStringLiteral("Счёт 11 04.01.2025"), QStringLiteral("Счёт 9 05.01.2025"),
                           QStringLiteral("Счёт 10 05.01.2025")}));
    EXPECT_EQ(namesOf({dated("9", moscow(2025, 1, 5, 9, 30)), dated("10", nine)}),
              (QStringList{QStringLiteral("Счёт 10 05.01.2025"), QStringLiteral("Счёт 9 05.01.2025")}));
}

TEST_F(DocXlsxTest, SheetNamesAreUniqueSafeAndShort) {
    invoice.number = QStringLiteral("12");
    EXPECT_EQ(namesOf({invoice, invoice, invoice}),
              (QStringList{QStringLiteral("Счёт 12 05.03.2025"), QStringLiteral("Счёт 12 05.03.2025 (2)"),
                           QStringLiteral("Счёт 12 05.03.2025 (3)")}));
    // The full name would have 36 characters, over the limit of 31 for a sheet name. Dropping the
    // year brings it to exactly 31, so the number stays whole.
    invoice.number = QStringLiteral("12345678901234567890");
    EXPECT_EQ(namesOf({invoice}), QStringList{QStringLiteral("Счёт 12345678901234567890 05.03")});

    struct Case {
        QString name;
        QString safe;
    };
    const Case cases[] = {
        {QStringLiteral("Счёт А/Б:В\\Г?Д*Е[Ж]"), QStringLiteral("Счёт А_Б_В_Г_Д_Е_Ж_")},
        {QStringLiteral("'кавычки'"), QStringLiteral("_кавычки_")},
        {QStringLiteral("внутри 'можно'"), QStringLiteral("внутри 'можно_")},
        {QStringLiteral("123456789012345678901234567890'x"),
         QStringLiteral("123456789012345678901234567890_")},
        {QString(31, u'я') + QStringLiteral("/хвост"), QString(31, u'я')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(DocXlsx::safeSheetName(c.name), c.safe);
    }
}

// The suffix has to fit within the limit, so the name is cut further to make room: 27 letters and
// the 4 characters of " (2)" make 31. Names are compared without regard to case, as Excel does,
// and after unsafe characters are replaced, so a/b and a:b collide as a_b.
TEST_F(DocXlsxTest, RepeatedLongNamesStayUniqueWithin31Characters) {
    const QString longName = QString(40, u'ж');
    const QStringList names =
        DocXlsx::uniqueSheetNames({longName, longName, longName, QStringLiteral("Лист"),
                                   QStringLiteral("ЛИСТ"), QStringLiteral("a/b"), QStringLiteral("a:b")});
    EXPECT_EQ(names,
              (QStringList{QString(31, u'ж'), QString(27, u'ж') + QStringLiteral(" (2)"),
                           QString(27, u'ж') + QStringLiteral(" (3)"), QStringLiteral("Лист"),
                           QStringLiteral("ЛИСТ (2)"), QStringLiteral("a_b"), QStringLiteral("a_b (2)")}));
}

// Several invoices give a plural name with their count and the earliest and latest dates, found
// whatever the order of the list. A single one gives its number and date, with characters unfit
// for a file name replaced by an underscore. An empty list gives an empty name.
TEST_F(DocXlsxTest, SuggestedFileNames) {
    struct Case {
        QList<Invoice> invoices;
        DocKind kind;
        QString name;
    };
    const Case cases[] = {
        {{dated("1", moscow(2025, 2, 1, 9)), dated("2", moscow(2025, 1, 15, 9)),
          dated("3", moscow(2025, 1, 20, 9))},
         DocKind::Invoice,
         QStringLiteral("Счета 3 15.01.2025_01.02.2025.xlsx")},
        {{dated("1", moscow(2025, 2, 1, 9)), dated("2", moscow(2025, 1, 15, 9))},
         DocKind::Waybill,
         QStringLiteral("Накладные 2 15.01.2025_01.02.2025.xlsx")},
        {{dated("7", moscow(2025, 2, 1, 9))}, DocKind::Invoice, QStringLiteral("Счёт 7 от 01.02.2025.xlsx")},
        {{dated("7", moscow(2025, 2, 1, 9))},
         DocKind::Waybill,
         QStringLiteral("ТОРГ-12 7 от 01.02.2025.xlsx")},
        {{dated("А/7\n", moscow(2025, 2, 1, 9))},
         DocKind::Invoice,
         QStringLiteral("Счёт А_7_ от 01.02.2025.xlsx")},
        {{}, DocKind::Invoice, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(DocXlsx::suggestedFileName(c.invoices, c.kind), c.name);
    }
}

TEST_F(DocXlsxTest, ExportWritesAWorkbookARealReaderOpens) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("счета.xlsx"));
    // Exporting nothing succeeds with a count of 0 and creates no file, so callers can tell it
    // from an export by the count.
    EXPECT_EQ(DocXlsx::exportTo({}, DocKind::Invoice, data, path).value(), 0);
    EXPECT_FALSE(QFile::exists(path));

    // The unit is cleared before the copy is made, so both invoices lack it. They are then passed
    // in reverse, and the sheet names below show that the export sorts them by number.
    invoice.lines[0].unit.clear();
    Invoice second = invoice;
    second.number = QStringLiteral("43");
    EXPECT_EQ(DocXlsx::exportTo({second, invoice}, DocKind::Waybill, data, path).value(), 2);
    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 2);
    EXPECT_EQ(book[0].toObject()["name"].toString(), QStringLiteral("ТОРГ-12 42 05.03.2025"));
    EXPECT_EQ(book[1].toObject()["name"].toString(), QStringLiteral("ТОРГ-12 43 05.03.2025"));
    const QJsonObject cells = book[0].toObject()["cells"].toObject();
    EXPECT_EQ(cells["A1"].toObject()["v"].toString(),
              QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ № 42 от 05.03.2025"));
    EXPECT_TRUE(cells["A1"].toObject()["bold"].toBool());
    EXPECT_EQ(cells["F6"].toObject()["v"].toString(), QStringLiteral("Сумма, ₽"));
    EXPECT_EQ(cells["F6"].toObject()["align"].toString(), QStringLiteral("center"));
    EXPECT_FALSE(cells.contains(QStringLiteral("C7"))); // the empty unit writes no cell
    EXPECT_EQ(cells["E7"].toObject()["v"].toDouble(), 100.5);
    EXPECT_EQ(cells["E7"].toObject()["fmt"].toString(), QStringLiteral("#,##0.00"));
    // On this waybill the items take rows 7 and 8, an empty row follows, and subtotal, VAT and
    // total are rows 10 to 12. The cells that only hold places between label and amount are not
    // written, hence no B12.
    EXPECT_EQ(cells["A12"].toObject()["v"].toString(), QStringLiteral("Всего к оплате:"));
    EXPECT_EQ(cells["F12"].toObject()["v"].toDouble(), 603);
    EXPECT_TRUE(cells["F12"].toObject()["bold"].toBool());
    EXPECT_FALSE(cells.contains(QStringLiteral("B12")));
}

// Characters XML 1.0 does not allow become spaces: LibreOffice and openpyxl both open the workbook.
TEST_F(DocXlsxTest, TextWithCharactersXmlForbidsStillOpens) {
    // Each forbidden character becomes one space and none is dropped: one between Болт and М8, and
    // four before конец for the two control characters and two noncharacters. The buyer's name
    // gets one as well, so the head of the sheet is covered along with the table.
    invoice.lines[0].name = QStringLiteral("Болт") + QChar(0x1F) + QStringLiteral("М8") + QChar(0x01) +
                            QChar(0x7) + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("конец");
    data.counterparties.first().name += QChar(0x1F);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("счёт.xlsx"));
    ASSERT_EQ(DocXlsx::exportTo({invoice}, DocKind::Invoice, data, path).value(), 1);

    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 1);
    QStringList texts;
    const QJsonObject cells = book[0].toObject()["cells"].toObject();
    // Collects every cell's text, so the check depends on neither the row nor the column of the
    // item and the failure message can show the whole sheet.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        texts << it.value().toObject()["v"].toVariant().toString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Болт М8    конец"))) << texts.join(u'|').toStdString();

    QProcess office;
    office.setWorkingDirectory(dir.path());
    // The profile inside the temporary directory keeps this run apart from the user's own
    // LibreOffice settings and from an instance that may already be running.
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                  dir.filePath(QStringLiteral("csv")), path});
    // The wait is limited to two minutes and also fails when the program could not be started, so
    // a machine without soffice fails here.
    ASSERT_TRUE(office.waitForFinished(120000));
    EXPECT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    // The converted file takes the workbook's base name. Opening it confirms that there is output,
    // which the exit code alone doesn't show, and its text must have the same spaces as the first
    // reader found.
    QFile csv(dir.filePath(QStringLiteral("csv/счёт.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("Болт М8    конец")));
}
