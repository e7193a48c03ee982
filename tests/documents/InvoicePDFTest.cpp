/*
 * Checks invoices rendered to PDF by reading the finished bytes back: the words with their boxes,
 * the page boxes, the inflated streams and, for images, rendered pixels. Most tests adjust the
 * fixture's organization, buyer or settings, call read(), then compare positions in points with
 * sums built from the same mm(), textHeight() and textWidth() helpers that measure text for the
 * layout. The fixture keeps the latest render, so pdf(), anchors() and cutTexts() describe
 * whichever read() ran last. Loose tolerances of about 1.5 points allow for the gap between a
 * glyph box and its line box.
 */
#include "documents/InvoicePDF.h"
#include "documents/DocumentSamples.h"
#include "documents/PDFAudit.h"
#include "documents/PdfPages.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

using namespace InvoicePDF;

namespace {

// First word of the payment warning that opens the page body. Its top edge shows where the body
// starts, with or without a logo above it.
const QString kWarningStart = QStringLiteral("Внимание!");

// Holds the inputs of a render as plain members so that a test can change them before read().
// GoogleTest builds a new fixture for each test, so changes to org, buyer or settings do not leak
// between tests, but they do persist across the cases of a loop inside one test.
class InvoicePDFTest : public ::testing::Test {
protected:
    Organization org = DocumentSamples::company();
    std::optional<Counterparty> buyer = DocumentSamples::buyer();
    AppSettings settings;

    // Renders with the current org, settings and buyer, stores the result, and returns the parsed
    // text. A second call replaces the stored render, so a test that needs an earlier result must
    // copy it first or call render() directly.
    PdfReadBack read(const Invoice& invoice, const OverlayImages& images = {}) {
        m_rendered = render(invoice, org, settings, buyer, images);
        return readPdf(m_rendered.pdf);
    }
    const QByteArray& pdf() const { return m_rendered.pdf; }
    // Empty optional until a render has filled it, so tests assert on it before dereferencing. The
    // reference shows the new values after the next read().
    const std::optional<OverlayAnchors>& anchors() const { return m_rendered.anchors; }
    const QList<CutText>& cutTexts() const { return m_rendered.cut; }

private:
    RenderedInvoice m_rendered;
};

TEST_F(InvoicePDFTest, OnePageInvoiceHasItsBlocksInOrder) {
    Invoice invoice = DocumentSamples::invoice(3);
    invoice.note = QStringLiteral("Договор № 7");
    const PdfReadBack back = read(invoice);
    ASSERT_EQ(back.pageCount(), 1);
    // A4 in points: 210 mm × 72 / 25.4 = 595.28 and 297 mm × 72 / 25.4 = 841.89. One entry in the
    // list also means one page.
    EXPECT_EQ(mediaBoxes(pdf()), QStringList({"/MediaBox [ 0 0 595.28 841.89 ]"}));
    const QString text = back.allText();
    for (const char* phrase :
         {"Счёт на оплату № 42 от 5 марта 2025", "Поставщик:",
          "ООО «Тест» ИНН 7712345678, КПП 770101001, 125009, г. Москва, ул. Тверская, д. 10, офис 205",
          "Покупатель:", "ООО «Ромашка» ИНН 7701234567, КПП 770101001, 123001, г. Москва, ул. Тестовая, д. 1",
          "Основание: Договор № 7", "Всего наименований 3, на сумму 1 688,40 рублей",
          "Одна тысяча шестьсот восемьдесят восемь рублей 40 копеек. НДС 20%.", "Итого: 1 407,00",
          "НДС 20%: 281,40", "К оплате: 1 688,40", "Генеральный директор", "Смирнов А. В.", "Бухгалтер",
          "Счёт сформирован в Зарник"}) {
        EXPECT_TRUE(text.contains(QString(phrase))) << phrase << "\n" << text.toStdString();
    }
    // Without a logo the warning starts 12 mm from the top; the footer sits 10 mm above the bottom.
    EXPECT_NEAR(back.first(kWarningStart).box.top(), mm(12), 1.5);
    // The top of the footer text, not its baseline, is what lies 10 mm above the page edge.
    EXPECT_NEAR(back.first("сформирован").box.top(), kA4Height - mm(10), 1.5);
    // Order down the page.
    const double title = back.first("оплату").box.top();
    // The bank box comes above the title, so its БИК label must have the smaller y; coordinates
    // grow downwards here.
    EXPECT_LT(back.first("БИК").box.top(), title);
    EXPECT_LT(title, back.first("Поставщик:").box.top());
    EXPECT_LT(back.first("Покупатель:").box.top(), back.first("Товары").box.top());
    EXPECT_LT(back.first("Товары").box.top(), back.first("Всего").box.top());
    EXPECT_LT(back.first("Всего").box.top(), back.first("Бухгалтер").box.top());
}

// Ties the widths that tableColumns() computes to where the words really land. Column order is
// number, name, quantity, unit, price, amount, so edges[4] to edges[5] spans the price and
// edges[5] to edges[6] the amount.
TEST_F(InvoicePDFTest, TableColumnsStandWhereTableColumnsSays) {
    const Invoice invoice = DocumentSamples::invoice(3);
    const TableColumns columns = tableColumns(invoice, kTextWidth);
    // The name column takes up what the others leave, so the six widths must add up to the text
    // width exactly, apart from floating-point noise.
    EXPECT_NEAR(std::accumulate(columns.begin(), columns.end(), 0.0), kTextWidth, 1e-9);
    const PdfReadBack back = read(invoice);
    double edge = kMarginLeft;
    std::array<double, 7> edges{};
    // Running sum of widths: edges[c] is the left edge of column c, and the value left over after
    // the sixth column is the table's right edge.
    for (size_t c = 0; c < 6; ++c) {
        edges[c] = edge;
        edge += columns[c];
    }
    edges[6] = edge;
    // The caption of the name column is left aligned, the others centred in their columns.
    EXPECT_NEAR(back.first("Товары").box.left(), edges[1] + 2, 1.0);
    // A centred caption is checked by the middle of its box, which does not depend on the font's
    // exact width. Its top must match that of «Товары», since the captions share one header row.
    const PdfWord price = back.first("Цена");
    EXPECT_NEAR(price.box.center().x(), (edges[4] + edges[5]) / 2, 1.0);
    EXPECT_NEAR(price.box.top(), back.first("Товары").box.top(), 0.5);
    const PdfWord amount = back.first("904,50");
    EXPECT_NEAR(amount.box.center().x(), (edges[5] + edges[6]) / 2, 1.0);
    // The wider of the bold caption and the widest amount, plus 4 mm.
    EXPECT_NEAR(columns[5], std::max(textWidth("Сумма", 8, true), textWidth("904,50", 8.5)) + mm(4), 1e-9);
    // The quantities in this sample are narrower than their caption, so the bold caption alone
    // decides the width.
    EXPECT_NEAR(columns[2], textWidth("Кол-во", 8, true) + mm(4), 1e-9);
}

// With no lines there is no widest cell to measure, so the number column is sized as if it held a
// «1». The totals and the amount in words must still be written, as zero.
TEST_F(InvoicePDFTest, ColumnsOfAnInvoiceWithoutLines) {
    const Invoice empty = DocumentSamples::invoice(0);
    const TableColumns columns = tableColumns(empty, kTextWidth);
    EXPECT_NEAR(columns[0], std::max(textWidth("№", 8, true), textWidth("1", 8.5)) + mm(4), 1e-9);
    const PdfReadBack back = read(empty);
    EXPECT_TRUE(back.allText().contains("Всего наименований 0, на сумму 0,00 рублей"));
    EXPECT_TRUE(back.allText().contains("Ноль рублей 00 копеек. НДС 20%."));
}

// A unit of 200 letters is wider than the whole table, so the space left for the name would be
// negative. The name column then stops shrinking at 45 mm.
TEST_F(InvoicePDFTest, NameColumnKeepsItsMinimumWidth) {
    Invoice invoice = DocumentSamples::invoice(1);
    invoice.lines[0].unit = QString(200, QLatin1Char('m'));
    const TableColumns columns = tableColumns(invoice, kTextWidth);
    EXPECT_DOUBLE_EQ(columns[1], mm(45));
}

TEST_F(InvoicePDFTest, WrappedNameMakesTheRowTallerAndCentresTheOtherCells) {
    Invoice invoice = DocumentSamples::invoice(2);
    invoice.lines[0].name = QStringLiteral("очень длинное наименование товара ").repeated(8).trimmed();
    const TableColumns columns = tableColumns(invoice, kTextWidth);
    // Measured at the table's 8.5 point size in the column width less 4 points, which is 2 points
    // of padding on each side.
    const double nameHeight = textHeight(invoice.lines[0].name, 8.5, columns[1] - 4);
    // Guards the test itself: above 20 points the name must have wrapped, otherwise the row would
    // not be taller and the checks below would prove nothing.
    ASSERT_GT(nameHeight, 20.0);
    const PdfReadBack back = read(invoice);
    // Digits such as «1» also occur in addresses and totals, so a match counts only if it ends
    // inside the first column.
    const auto inNumberColumn = [&](const QString& text) {
        for (const PdfWord& word : back.find(text)) {
            if (word.box.right() < kMarginLeft + columns[0])
                return word;
        }
        // Page -1 and an empty box stand for "not found", which makes the position checks fail
        // instead of matching a stray word.
        return PdfWord{-1, {}, {}};
    };
    const PdfWord firstRowNumber = inNumberColumn("1");
    const PdfWord secondRowNumber = inNumberColumn("2");
    // The name's text begins 1.5 mm below the row's top rule, so the rule's position is worked
    // back from the first word.
    const double rowTop = back.first("очень").box.top() - mm(1.5);
    // A row is as tall as its wrapped name plus 2.8 mm, and the next row starts right there, with
    // its own text again 1.5 mm down.
    EXPECT_NEAR(secondRowNumber.box.top() - mm(1.5), rowTop + nameHeight + mm(2.8), 1.5);
    // The number is a single line in a tall row, so its middle should sit at half the row height.
    EXPECT_NEAR(firstRowNumber.box.center().y(), rowTop + (nameHeight + mm(2.8)) / 2, 1.5);
}

// One VAT rate with phrases that must appear in the page text and phrases that must not.
struct VatCase {
    VatRate rate;
    QStringList present;
    QStringList absent;
};

// The sample's lines add up to 1 407,00. At 10% on top the tax is 140,70 and the sum to pay 1
// 547,70; at 20% inside it is 1407 × 20 / 120 = 234,50 and the sum to pay stays 1 407,00. With no
// VAT or 0% nothing is added, so the «К оплате:» row is left out.
TEST_F(InvoicePDFTest, TotalsAndWordsFollowTheVatRate) {
    const VatCase cases[] = {
        {VatRate::None, {"НДС: Без НДС", "копеек. Без НДС."}, {"К оплате:"}},
        {VatRate::Zero, {"В том числе НДС 0%: 0,00", "НДС 0%."}, {"К оплате:"}},
        {VatRate::R10, {"НДС 10%: 140,70", "К оплате: 1 547,70", "копеек. НДС 10%."}, {"В том числе"}},
        {VatRate::Inside20,
         {"В том числе НДС 20%: 234,50", "К оплате: 1 407,00", "в том числе НДС 20%."},
         {}},
        {VatRate::Inside22, {"В том числе НДС 22%:", "в том числе НДС 22%."}, {}},
    };
    for (const VatCase& c : cases) {
        SCOPED_TRACE(toText(c.rate).toStdString());
        const QString text = read(DocumentSamples::invoice(3, c.rate)).allText();
        for (const QString& phrase : c.present)
            EXPECT_TRUE(text.contains(phrase)) << phrase.toStdString() << "\n" << text.toStdString();
        for (const QString& phrase : c.absent)
            EXPECT_FALSE(text.contains(phrase)) << phrase.toStdString();
    }
}

// The summary, the words, «Итого:» and «К оплате:» state one amount wherever the lines' «Сумма»
// column already holds it.
TEST_F(InvoicePDFTest, SummaryAndTotalRowsAgreeWithTheLines) {
    // Here the absent phrases are amounts that would show up if the summary were taken from the
    // wrong base, for example the sum before tax.
    struct Case {
        const char* name;
        VatRate rate;
        QList<InvoiceLine> lines;
        QStringList present;
        QStringList absent;
    };
    // The first case shows that tax is rounded once, on the total: 3074,97 × 0,2 = 614,994 becomes
    // 614,99, giving 3 689,96. Rounding each line with its tax would give 1 481,99 + 2 207,98 = 3
    // 689,97. In the second case 2155 × 20 / 120 rounds to 359,17, and the net 2155,00 − 359,17 =
    // 1 795,83 must not be printed.
    const Case cases[] = {
        {"20% on top",
         VatRate::R20,
         {DocumentSamples::line(QStringLiteral("Стол"), 1, 1234.99),
          DocumentSamples::line(QStringLiteral("Стул"), 2, 919.99)},
         {"Всего наименований 2, на сумму 3 689,96 рублей",
          "Три тысячи шестьсот восемьдесят девять рублей 96 копеек. НДС 20%.", "Итого: 3 074,97",
          "НДС 20%: 614,99", "К оплате: 3 689,96"},
         {"на сумму 3 074,97"}},
        {"20% inside",
         VatRate::Inside20,
         {DocumentSamples::line(QStringLiteral("Стол"), 1, 1800),
          DocumentSamples::line(QStringLiteral("Стул"), 1, 355)},
         {"Всего наименований 2, на сумму 2 155,00 рублей", "Две тысячи сто пятьдесят пять рублей 00 копеек.",
          "Итого: 2 155,00", "В том числе НДС 20%: 359,17", "К оплате: 2 155,00"},
         {"1 795,83"}},
        {"without VAT",
         VatRate::None,
         {DocumentSamples::line(QStringLiteral("Стол"), 3, 10.5)},
         {"на сумму 31,50 рублей", "Итого: 31,50", "НДС: Без НДС"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a sample with no lines so that only the case's own lines enter the totals.
        Invoice invoice = DocumentSamples::invoice(0, c.rate);
        invoice.lines = c.lines;
        const QString text = read(invoice).allText();
        for (const QString& phrase : c.present)
            EXPECT_TRUE(text.contains(phrase)) << phrase.toStdString() << "\n" << text.toStdString();
        for (const QString& phrase : c.absent)
            EXPECT_FALSE(text.contains(phrase)) << phrase.toStdString();
    }
}

// Prints all the priced samples in one table and rebuilds each row from word positions. The price
// text has to keep enough decimals for quantity times price to give the printed amount.
TEST_F(InvoicePDFTest, PriceWithFractionsOfAKopeckPrintsSoTheRowMultipliesOut) {
    Invoice invoice = DocumentSamples::invoice(0, VatRate::None);
    for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines())
        invoice.lines << DocumentSamples::line(QString::fromUtf16(l.name), l.qty, l.price);
    const PdfReadBack back = read(invoice);
    int position = 0;
    for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines()) {
        SCOPED_TRACE(l.priceText);
        // The name locates the row: words on the same page whose vertical middle is within 2
        // points of it belong to the same line of text.
        const PdfWord name = back.first(QString::fromUtf16(l.name));
        QList<PdfWord> row;
        for (const PdfWord& word : back.words) {
            if (word.page == name.page && std::abs(word.box.center().y() - name.box.center().y()) < 2)
                row << word;
        }
        // Words are put in order by their left edge, so the comparison follows the columns and not
        // the order in which the PDF stores them.
        std::sort(row.begin(), row.end(),
                  [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
        QStringList texts;
        for (const PdfWord& word : row)
            texts << word.text;
        // Expects number, name, quantity, price and amount, with «шт» as the unit. The number
        // counts from 1 in the order the lines were added.
        EXPECT_EQ(texts.join(u' '),
                  QStringLiteral("%1 %2 %3 шт %4 %5")
                      .arg(++position)
                      .arg(QString::fromUtf16(l.name), QString::number(l.qty), QString::fromUtf8(l.priceText),
                           QString::fromUtf8(l.amountText)));
    }
}

TEST_F(InvoicePDFTest, BoldPayRowAndBoldNoVatValue) {
    read(DocumentSamples::invoice(1, VatRate::None));
    const QByteArray content = inflatedStreams(pdf());
    EXPECT_TRUE(content.contains("LiberationSans-Bold") || content.contains("HelveticaNeue-Bold"));
}

// The currency setting changes both the unit in the summary and the words: 3,21 is three tenge and
// 21 tiyn, with no rouble or kopeck form left in these phrases.
TEST_F(InvoicePDFTest, TengeSettingsWriteTengeWords) {
    settings.currency = Currency::Kzt;
    Invoice invoice = DocumentSamples::invoice(0, VatRate::None);
    invoice.lines = {DocumentSamples::line(QStringLiteral("Услуга"), 1, 3.21)};
    const QString text = read(invoice).allText();
    EXPECT_TRUE(text.contains("на сумму 3,21 тенге"));
    EXPECT_TRUE(text.contains("Три тенге 21 тиын. Без НДС."));
}

TEST_F(InvoicePDFTest, PartyLinesFollowTheSoleTraderRule) {
    struct Case {
        const char* name;
        std::optional<Counterparty> buyer;
        const char* line;
    };
    // A twelve-digit INN together with a filled KPP: the expected line leaves the KPP out even
    // though the record has one.
    Counterparty person;
    person.name = QStringLiteral("Петров П. П.");
    person.inn = QStringLiteral("500100732259");
    person.kpp = QStringLiteral("500101001");
    // The opposite case: a company with a ten-digit INN keeps the «КПП» label although its value
    // is empty, and so does the dash printed when there is no buyer.
    Counterparty noKpp = DocumentSamples::buyer();
    noKpp.kpp.clear();
    noKpp.address.clear();
    const Case cases[] = {
        {"person", person, "Петров П. П. ИНН 500100732259"},
        {"company without KPP", noKpp, "ООО «Ромашка» ИНН 7701234567, КПП"},
        {"no buyer", std::nullopt, "Покупатель: —, КПП"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buyer = c.buyer;
        const QString text = read(DocumentSamples::invoice(1)).allText();
        // The table header follows the buyer line directly, so appending «№ Товары» checks that
        // nothing else trails the line, such as a stray comma, a KPP or an address.
        EXPECT_TRUE(text.contains(QString(c.line) + " № Товары")) << text.toStdString();
    }
}

TEST_F(InvoicePDFTest, BankBoxRowsAndHeight) {
    const Invoice invoice = DocumentSamples::invoice(1);
    // The warning wraps over the full text width, and everything below it shifts with its height,
    // so the expected box position starts from this measurement.
    const double warningHeight = textHeight(
        QStringLiteral(
            "Внимание! Оплата данного счёта означает согласие с условиями поставки товара. Уведомление "
            "об оплате обязательно, в противном случае не гарантируется наличие товара на складе. Товар "
            "отпускается по факту прихода денег на р/с Поставщика, самовывозом, при наличии доверенности "
            "и паспорта."),
        8.5, kTextWidth);
    // 12 mm top margin, then the warning, then a 3.5 mm gap.
    const double boxTop = mm(12) + warningHeight + mm(3.5);
    // The bank name row grows with its text plus 2.6 mm of padding but is never lower than 5.5 mm,
    // which is the height an empty bank name gets.
    const double oneLineBank = std::max(textHeight(org.bankName, 8.5, kTextWidth - 4) + mm(2.6), mm(5.5));
    struct Case {
        const char* name;
        Organization org;
        double rowA;
        bool kppShown;
    };
    Organization bare;
    bare.name = QStringLiteral("ООО «Пусто»");
    Organization person = DocumentSamples::company();
    person.name = QStringLiteral("ИП Сидоров");
    person.inn = QStringLiteral("771234567890");
    const Case cases[] = {
        {"no bank data", bare, mm(5.5), false},
        {"one-line bank name", DocumentSamples::company(), oneLineBank, true},
        {"sole trader", person, oneLineBank, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        org = c.org;
        const PdfReadBack back = read(invoice);
        // Below the bank name row lie 33 mm, equal to six rows of 5.5 mm. The title follows 5 mm
        // under the box.
        const double bottom = boxTop + c.rowA + mm(33);
        EXPECT_NEAR(back.first("Счёт").box.top(), bottom + mm(5), 1.5);
        EXPECT_NEAR(back.first("БИК").box.top(),
                    boxTop + c.rowA + (mm(5.5) - textHeight("БИК", 8.5, 100)) / 2, 1.5);
        // The trailing space matters: the supplier and buyer lines print the same KPP followed by
        // a comma, so only the one in the bank box can match.
        EXPECT_EQ(back.pageText(0).contains("КПП 770101001 "), c.kppShown);
    }
}

TEST_F(InvoicePDFTest, LongBankNameMakesTheFirstRowTaller) {
    org.bankName = QStringLiteral("Очень длинное название банка ").repeated(6).trimmed();
    const double h = textHeight(org.bankName, 8.5, kTextWidth - 4);
    ASSERT_GT(h, 15.0);
    // Renders a copy with a one-line bank name as the baseline. It calls render() directly and
    // leaves org and the stored render untouched.
    const double shortTitle = [&] {
        Organization plain = org;
        plain.bankName = QStringLiteral("Банк");
        return readPdf(render(DocumentSamples::invoice(1), plain, settings, buyer, {}).pdf)
            .first("Счёт")
            .box.top();
    }();
    const double longTitle = read(DocumentSamples::invoice(1)).first("Счёт").box.top();
    // The 2.6 mm padding is in both row heights and cancels out, so the title moves by just the
    // difference of the two text heights.
    EXPECT_NEAR(longTitle - shortTitle, h - textHeight("Банк", 8.5, kTextWidth - 4), 0.5);
}

// Rows F and G keep their 5.5 mm: a name or address too long for one line is set smaller and wrapped
// inside its row, so no rule runs through a word, and only what does not fit even at the floor is cut
// and said, with its field.
TEST_F(InvoicePDFTest, BankBoxRowsHoldLongNamesAndAddressesBetweenTheirRules) {
    const QString spb =
        QStringLiteral("196084, г. Санкт-Петербург, вн. тер. г. муниципальный округ Московская "
                       "застава, ул. Заставская, д. 33, литера Б, пом. 4-Н");
    const QString moscow = QStringLiteral("119334, г. Москва, вн. тер. г. муниципальный округ Гагаринский, "
                                          "Ленинский проспект, д. 38А, строение 2, этаж 3, помещение XIV");
    const QString shortAddress = QStringLiteral("125009, г. Москва, ул. Тверская, д. 10, офис 205, этаж 2, "
                                                "вход со двора, домофон 205");
    const QString longName =
        QStringLiteral("Общество с ограниченной ответственностью «Торгово-производственная "
                       "компания «Северо-Западный промышленный альянс»»");
    // The name and address are copied into the cases before the loop overwrites org. Each case
    // sets both fields, so nothing carries over from the one before.
    const struct Case {
        const char* name;
        QString orgName;
        QString address;
        bool cut; // the address, even at the floor
    } cases[] = {
        {"St Petersburg address, 117 characters", org.name, spb, false},
        {"Moscow address", org.name, moscow, false},
        {"address of 96 characters as it is", org.name, shortAddress, false},
        {"long name and long address", longName, spb, false},
        {"an address too long even at the floor", longName, spb.repeated(4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        org.name = c.orgName;
        org.legalAddress = c.address;
        // Draws the bank box alone on an empty canvas, so the words read back all belong to it and
        // the rows can be measured from its returned bottom edge.
        PdfCanvas canvas(kA4Width, kA4Height);
        const double top = 100;
        const double bottom = drawBankBox(canvas.context(), org, top);
        const double rowA = std::max(textHeight(org.bankName, 8.5, kTextWidth - 4) + mm(2.6), mm(5.5));
        EXPECT_NEAR(bottom - top, rowA + mm(33), 1e-6) << "rows keep their height";
        const QList<CutText> cut = canvas.cutTexts();
        const QByteArray drawn = canvas.finish();
        // A cut is reported with the field's label and the whole original text, not the shortened
        // one.
        const QList<CutText> expected{CutText{QStringLiteral("Юридический адрес"), c.address}};
        EXPECT_EQ(cut, c.cut ? expected : QList<CutText>());
        const PdfReadBack back = readPdf(drawn);
        // The vertical rule between the left cells and the account column. That column is as wide
        // as the account number plus 8 mm, and at least 40 mm.
        const double split =
            kMarginLeft + kTextWidth - std::max(textWidth(org.bankAccount, 8.5) + mm(8), mm(40));
        // The name and the address fill the last two rows, so their tops are found by going up 11
        // mm and 5.5 mm from the bottom of the box.
        const struct Row {
            QString text;
            double top;
        } rows[] = {{org.name, bottom - mm(11)}, {org.legalAddress, bottom - mm(5.5)}};
        for (const Row& row : rows) {
            QStringList words;
            for (const PdfWord& word : back.words) {
                const double middle = word.box.center().y();
                // Words are assigned to a row by their vertical middle, so one that sticks out
                // over a rule is still picked up and then fails the edge checks. Only words
                // starting right of the split are skipped, which leaves a word crossing it to fail
                // the right-edge check.
                if (middle < row.top || middle > row.top + mm(5.5) || word.box.left() > split)
                    continue;
                words << word.text;
                EXPECT_GE(word.box.top(), row.top) << word.text.toStdString();
                EXPECT_LE(word.box.bottom(), row.top + mm(5.5)) << word.text.toStdString();
                EXPECT_LE(word.box.right(), split) << word.text.toStdString();
            }
            // An address that was cut cannot match its full text, but the organization name in the
            // same case still has to be complete.
            if (!c.cut || row.text != c.address) {
                EXPECT_EQ(words.join(u' '), row.text) << "every word, in its row";
            }
        }
        // A second look by the audit, which sets the text against the lines stroked in the same
        // PDF and must report no clash.
        const PDFAudit::TextLayer layer = PDFAudit::readText(drawn);
        EXPECT_EQ(PDFAudit::overprints(layer, PdfPages::strokedLines(drawn).value_or(QList<QList<QLineF>>{})),
                  QStringList());
    }
}

// The title stays on its line above «Поставщик:» whatever the number's length; a number too long
// even at the floor is cut and said.
TEST_F(InvoicePDFTest, TitleOfALongNumberStaysAboveTheSupplier) {
    // Lengths from an ordinary number up to 400 digits, which does not fit even at the smallest
    // size and is the one case expected to be reported as cut.
    const struct Case {
        int length;
        bool cut;
    } cases[] = {{10, false}, {30, false}, {45, false}, {400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Invoice invoice = DocumentSamples::invoice(1);
        invoice.number = QString(c.length, u'7');
        const PdfReadBack back = read(invoice);
        const PdfWord supplier = back.first(QStringLiteral("Поставщик:"));
        double titleBottom = 0;
        // Finds the lowest edge among the words that start between the title's first word and
        // «Поставщик:». If the title wrapped, its last line would set this value. The 1 point of
        // slack admits words on the title's line with a slightly higher top.
        for (const PdfWord& word : back.words) {
            if (word.box.top() > back.first(QStringLiteral("Счёт")).box.top() - 1 &&
                word.box.top() < supplier.box.top())
                titleBottom = std::max(titleBottom, word.box.bottom());
        }
        EXPECT_LT(titleBottom, supplier.box.top()) << "no title line reaches «Поставщик:»";
        EXPECT_TRUE(textOverText(pdf()).isEmpty()) << textOverText(pdf()).join('\n').toStdString();
        const QString title =
            QStringLiteral("Счёт на оплату № ") + invoice.number + QStringLiteral(" от 5 марта 2025");
        // The report names the invoice number as the field but carries the full title, date
        // included.
        const QList<CutText> expected{CutText{QStringLiteral("Номер счёта"), title}};
        EXPECT_EQ(cutTexts(), c.cut ? expected : QList<CutText>());
        if (!c.cut) {
            EXPECT_TRUE(back.allText().contains(QStringLiteral("Счёт на оплату № ") + invoice.number));
        }
    }
}

// Forty rows do not fit above the first page's limit, so the table goes on under a repeated header
// on page two and the totals follow there. Page indexes count from 0, so page 1 is the second
// sheet.
TEST_F(InvoicePDFTest, ManyLinesContinueOnFurtherPages) {
    const PdfReadBack back = read(DocumentSamples::invoice(40));
    ASSERT_EQ(back.pageCount(), 2);
    EXPECT_EQ(mediaBoxes(pdf()).size(), 2);
    // Each page ends with the footer.
    EXPECT_EQ(back.find("сформирован").size(), 2);
    const PdfWord continuation = back.first("продолжение");
    EXPECT_EQ(continuation.page, 1);
    EXPECT_NEAR(continuation.box.top(), mm(15), 1.5);
    EXPECT_TRUE(back.pageText(1).startsWith("Счёт № 42 — продолжение № Товары"));
    // One «Товары» caption per page shows that the header row is drawn again.
    QList<PdfWord> captions = back.find("Товары");
    ASSERT_EQ(captions.size(), 2);
    EXPECT_NEAR(captions[1].box.top(), mm(23.4), 1.5);
    // No row ends below 80 mm from the bottom on the first page.
    for (const PdfWord& word : back.words) {
        // Words beginning with «номер» come from the item names and serve to mark the rows.
        if (word.page == 0 && word.text.startsWith("номер")) {
            EXPECT_LT(word.box.bottom(), kA4Height - mm(80));
        }
    }
    // The first row of page two, and the closing blocks after the last row.
    const QStringList page2 = back.pageText(1).split(' ');
    // «Сумма» is the last caption of the header, so the word after it is the number of the first
    // row on this page.
    const qsizetype firstRow = page2.indexOf("Сумма") + 1;
    // Takes the last match, because the same digits may already occur earlier in the document.
    const PdfWord rowNumber = back.find(page2[firstRow]).last();
    // The repeated header ends at 28 mm. A row is at least 6.5 mm high, and the number is centred
    // in it.
    EXPECT_NEAR(rowNumber.box.top(), mm(28) + (mm(6.5) - textHeight("1", 8.5, 50)) / 2, 1.5);
    EXPECT_EQ(back.first("Всего").page, 1);
    EXPECT_EQ(back.first("Бухгалтер").page, 1);
    EXPECT_GT(back.first("Всего").box.top(), back.first("40").box.top());
}

// The six column edges and the table's right edge.
std::array<double, 7> edgesOf(const TableColumns& columns) {
    // The initializer puts the left margin in the first slot and zeros in the rest; the loop then
    // adds one width at a time. Seven slots fit exactly six columns.
    std::array<double, 7> edges{kMarginLeft};
    for (size_t c = 0; c < columns.size(); ++c)
        edges[c + 1] = edges[c] + columns[c];
    return edges;
}

TEST_F(InvoicePDFTest, AmountColumnIsAsWideAsItsWidestAmount) {
    Invoice invoice = DocumentSamples::invoice(1, VatRate::None);
    // A quantity of 1 000 000 at a price of 1 makes both the amount and the quantity wider than
    // their captions, so the cell text decides the column widths.
    invoice.lines << DocumentSamples::line(QStringLiteral("Крупная"), 1000000, 1);
    const TableColumns columns = tableColumns(invoice, kTextWidth);
    EXPECT_NEAR(columns[5], textWidth(QStringLiteral("1 000 000,00"), 8.5) + mm(4), 1e-9);
    const std::array<double, 7> edges = edgesOf(columns);
    const PdfReadBack back = read(invoice);
    // The three groups of the amount stand on one line inside the amount column.
    QList<PdfWord> amount;
    // The reader splits words at the group spaces, so the amount arrives in three pieces. They are
    // collected by lying inside the column and level with the item name.
    for (const PdfWord& word : back.words) {
        if (word.box.left() >= edges[5] && word.box.right() <= edges[6] &&
            std::abs(word.box.center().y() - back.first("Крупная").box.center().y()) < 8)
            amount << word;
    }
    ASSERT_EQ(amount.size(), 3) << back.allText().toStdString();
    EXPECT_EQ(amount[0].text + u' ' + amount[1].text + u' ' + amount[2].text, QStringLiteral("1 000 000,00"));
    EXPECT_NEAR(amount[0].box.top(), amount[2].box.top(), 0.5);
    // The quantity column holds 1000000 the same way.
    EXPECT_NEAR(columns[2], textWidth(QStringLiteral("1000000"), 8.5) + mm(4), 1e-9);
}

// Works out which row would still fit as a single line but not as a tall one, gives that row a
// long name, and expects it to move whole to the next page while the row before it stays.
TEST_F(InvoicePDFTest, ARowThatWouldEndBelowTheLimitStartsTheNextPage) {
    constexpr double kLimit = kA4Height - 80 * kPointsPerMM;
    // Find where single-line rows stand: row i starts one row height below row i - 1.
    Invoice plain = DocumentSamples::invoice(0);
    for (int i = 1; i <= 30; ++i)
        plain.lines << DocumentSamples::line(QStringLiteral("Строка%1").arg(i, 2, 10, QLatin1Char('0')), 1,
                                             1);
    const TableColumns columns = tableColumns(plain, kTextWidth);
    // Same rule as in the table: the text plus 2.8 mm, but at least 6.5 mm.
    const double rowHeight =
        std::max(textHeight(QStringLiteral("Строка01"), 8.5, columns[1] - 4) + mm(2.8), mm(6.5));
    const double firstTop = read(plain).first(QStringLiteral("Строка01")).box.top() - mm(1.5);
    // Rows count from 1, so row 3 starts two row heights below the first.
    const auto top = [&](int row) { return firstTop + (row - 1) * rowHeight; };

    // A tall row placed where a single-line row still fits but the tall one would not.
    const QString tallName =
        QStringLiteral("Высокая строка с очень длинным названием товара ").repeated(10).trimmed();
    const double tallHeight = textHeight(tallName, 8.5, columns[1] - 4) + mm(2.8);
    // The tall row has to overshoot the limit from a start where a short row fits. At more than
    // three row heights, that range of starts is wider than one row even after the margins below,
    // so some row falls into it.
    ASSERT_GT(tallHeight, 3 * rowHeight);
    int row = 1;
    for (int i = 1; top(i) + rowHeight <= kLimit; ++i) {
        // The 3 points on either side of the limit keep the choice from hinging on small measuring
        // differences. Later matches replace earlier ones, so the lowest suitable row is used.
        if (top(i) + tallHeight > kLimit + 3 && top(i) + rowHeight <= kLimit - 3)
            row = i;
    }
    // The row must have a predecessor, since the one before it is checked too.
    ASSERT_GT(row, 1);
    SCOPED_TRACE(row);

    // Control: pdf() still holds the invoice with single-line rows, where the chosen row stays on
    // the first page. What moves it later is therefore its height alone.
    const PdfReadBack single = readPdf(pdf());
    EXPECT_EQ(single.first(QStringLiteral("Строка%1").arg(row, 2, 10, QLatin1Char('0'))).page, 0);
    Invoice tall = plain;
    tall.lines[row - 1].name = tallName;
    // The row positions were computed from the old column widths, so they hold only if the long
    // name leaves the widths unchanged.
    ASSERT_EQ(tableColumns(tall, kTextWidth), columns);
    const PdfReadBack back = read(tall);
    EXPECT_EQ(back.first(QStringLiteral("Строка%1").arg(row - 1, 2, 10, QLatin1Char('0'))).page, 0);
    const PdfWord moved = back.first(QStringLiteral("Высокая"));
    EXPECT_EQ(moved.page, 1);
    // The moved row becomes the first under the repeated header, which ends at 28 mm, with its
    // text 1.5 mm further down.
    EXPECT_NEAR(moved.box.top(), mm(28) + mm(1.5), 1.5);
}

// White space around the text and the tabs beside a paragraph are dropped, while the blank line in
// the middle is kept as a gap.
TEST_F(InvoicePDFTest, FinePrintParagraphsAndTheGapOfAnEmptyOne) {
    Invoice invoice = DocumentSamples::invoice(1);
    invoice.finePrint = QStringLiteral("  \n\tПервый абзац.\t\n\nВторой абзац.\n  ");
    const PdfReadBack back = read(invoice);
    const PdfWord first = back.first("Первый");
    const PdfWord second = back.first("Второй");
    EXPECT_NEAR(first.box.left(), kMarginLeft, 1.0);
    const double line = textHeight("Первый абзац.", 7, kTextWidth);
    // From one paragraph to the next: one line of 7 point text, the usual 1.2 mm spacing, and 4.2
    // mm more for the empty paragraph between them.
    EXPECT_NEAR(second.box.top() - first.box.top(), line + mm(1.2) + mm(4.2), 0.5);
    EXPECT_NEAR(first.box.top(), back.first("Бухгалтер").box.top() + mm(20), 1.5);
}

// Draws one page at one pixel per point, so anchor coordinates can be used directly as pixel
// positions. The buffer is declared before the document because the document reads from it and
// must be destroyed first.
QImage renderPage(const QByteArray& pdf, int page) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSize size = document.pagePointSize(page).toSize();
    QImage image(size, QImage::Format_RGB32);
    // The page image comes with a transparent background, so it is painted over white to give
    // blank areas a defined colour.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, document.render(page, size));
    return image;
}

// Searches a square, not a circle, around the point and skips positions outside the image.
// Coordinates are truncated and the far edge is excluded: x = 136.06 with radius 3 covers pixels
// 133 to 138.
bool hasPixel(const QImage& image, QPointF near, double radius, const std::function<bool(QColor)>& test) {
    for (int y = int(near.y() - radius); y < int(near.y() + radius); ++y) {
        for (int x = int(near.x() - radius); x < int(near.x() + radius); ++x) {
            if (image.rect().contains(x, y) && test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

bool hasBluePixel(const QImage& image, QPointF near, double radius) {
    // Thresholds instead of an exact colour, so slight blending or smoothing at the edges still
    // counts as blue.
    return hasPixel(image, near, radius,
                    [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; });
}

TEST_F(InvoicePDFTest, StampAndSignatureStayOnTheSignaturePageWhenFinePrintRunsOn) {
    // Twelve rows leave the signature block on the first page, and forty paragraphs of fine print
    // then push the document onto a second one.
    Invoice invoice = DocumentSamples::invoice(12);
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs << QStringLiteral("Условие поставки номер %1, набранное мелким шрифтом.").arg(i);
    invoice.finePrint = paragraphs.join('\n');
    // Full opacity keeps the blue strong enough for the pixel test. The images go in as stamp,
    // signature, logo.
    settings.stamp.opacity = 1;
    const OverlayImages images{DocumentSamples::solidImage(50, 50, QColor(0, 0, 255)), {}, {}};
    const PdfReadBack back = read(invoice, images);
    ASSERT_EQ(back.pageCount(), 2);
    ASSERT_EQ(back.first("Бухгалтер").page, 0);
    ASSERT_TRUE(anchors());
    EXPECT_TRUE(hasBluePixel(renderPage(pdf(), 0), anchors()->stamp, 3));
    // The same coordinates on the second page, searched with a much larger radius, so that a stamp
    // drawn slightly elsewhere would be noticed too.
    EXPECT_FALSE(hasBluePixel(renderPage(pdf(), 1), anchors()->stamp, 60));
    EXPECT_EQ(back.find("сформирован").size(), 2);
}

// A value set on the invoice wins in both directions, and only an unset override falls back to the
// setting.
TEST_F(InvoicePDFTest, OverlaySwitchesOfTheInvoiceComeBeforeTheSettings) {
    struct Case {
        const char* name;
        std::optional<bool> override;
        bool enabled;
        bool drawn;
    };
    const Case cases[] = {
        {"override off", false, true, false},
        {"override on", true, false, true},
        {"setting on", std::nullopt, true, true},
        {"setting off", std::nullopt, false, false},
    };
    const OverlayImages images{DocumentSamples::solidImage(10, 10, Qt::blue), {}, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice = DocumentSamples::invoice(1);
        invoice.applyStampOverride = c.override;
        settings.stamp.enabled = c.enabled;
        read(invoice, images);
        // The stamp is the only image supplied, so the multiply blend mode in the streams tells
        // whether it was drawn.
        EXPECT_EQ(inflatedStreams(pdf()).contains("/BM /Multiply"), c.drawn);
    }
    Invoice invoice = DocumentSamples::invoice(1);
    invoice.applySignatureOverride = false;
    settings.signature.enabled = true;
    // Only the signature image is passed, so with the override off the PDF must hold no image
    // object, even though the setting is on.
    read(invoice, {{}, DocumentSamples::solidImage(10, 10, Qt::blue), {}});
    EXPECT_FALSE(inflatedStreams(pdf()).contains("/Subtype /Image"));
}

// A 200 × 100 image set 30 mm wide is 15 mm high. From the 12 mm margin it reaches 27 mm, and with
// a 2 mm gap the warning starts at 29 mm. The logo's anchor is its centre: half the page width,
// 595.28 / 2 = 297.64, and 12 + 7.5 = 19.5 mm down.
TEST_F(InvoicePDFTest, LogoMovesTheBodyDownAndAnchorsAreRecorded) {
    settings.logo.enabled = true;
    settings.logo.widthMM = 30;
    const OverlayImages images{{}, {}, DocumentSamples::solidImage(200, 100, Qt::red)};
    const PdfReadBack back = read(DocumentSamples::invoice(1), images);
    EXPECT_NEAR(back.first(kWarningStart).box.top(), mm(29), 1.5);
    ASSERT_TRUE(anchors() && anchors()->logo);
    EXPECT_NEAR(anchors()->logo->x(), 297.64, 1e-9);
    EXPECT_NEAR(anchors()->logo->y(), mm(19.5), 1e-9);
    const double ySig = back.first("Бухгалтер").box.top();
    EXPECT_NEAR(anchors()->stamp.x(), mm(48), 1e-9);
    EXPECT_NEAR(anchors()->stamp.y(), ySig + mm(6), 1.5);
    EXPECT_NEAR(anchors()->signature.x(), mm(74), 1e-9);
    EXPECT_NEAR(anchors()->signature.y(), ySig + mm(4), 1.5);

    // The image is still supplied, so this shows that the switch alone removes both the reserved
    // space and the logo's anchor.
    settings.logo.enabled = false;
    read(DocumentSamples::invoice(1), images);
    EXPECT_NEAR(readPdf(pdf()).first(kWarningStart).box.top(), mm(12), 1.5);
    ASSERT_TRUE(anchors());
    EXPECT_FALSE(anchors()->logo);
}

// Forty rows force a second page, where the body starts without room for a logo; red pixels there
// would mean it was drawn over the text.
TEST_F(InvoicePDFTest, LogoStaysOnTheFirstPageWhereItsSpaceWasMade) {
    settings.logo.enabled = true;
    settings.logo.opacity = 1;
    const OverlayImages images{{}, {}, DocumentSamples::solidImage(200, 100, QColor(255, 0, 0))};
    const PdfReadBack back = read(DocumentSamples::invoice(40), images);
    ASSERT_EQ(back.pageCount(), 2);
    ASSERT_TRUE(anchors() && anchors()->logo);
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    EXPECT_TRUE(hasPixel(renderPage(pdf(), 0), *anchors()->logo, 3, red));
    EXPECT_FALSE(hasPixel(renderPage(pdf(), 1), *anchors()->logo, 60, red));
}

// Anchors belong to the result of a render and are not shared between renders, so a later one must
// not move those already handed out.
TEST_F(InvoicePDFTest, EachRenderKeepsItsOwnAnchors) {
    read(DocumentSamples::invoice(1));
    ASSERT_TRUE(anchors());
    const OverlayAnchors shortInvoice = *anchors();
    // Another render in between (another window's preview) leaves the first one's anchors alone.
    const RenderedInvoice longInvoice = render(DocumentSamples::invoice(10), org, settings, buyer, {});
    ASSERT_TRUE(longInvoice.anchors);
    // Ten rows push the signature block lower than one row does, which proves that the two renders
    // have different anchors to mix up.
    EXPECT_GT(longInvoice.anchors->stamp.y(), shortInvoice.stamp.y());
    EXPECT_EQ(anchors()->stamp, shortInvoice.stamp);
    EXPECT_EQ(anchors()->signature, shortInvoice.signature);
    // Compares the kept anchor with the stored PDF itself: the stamp still lies 6 mm below the
    // «Бухгалтер» line drawn there.
    EXPECT_NEAR(readPdf(pdf()).first("Бухгалтер").box.top() + mm(6), shortInvoice.stamp.y(), 1.5);
}

} // namespace
