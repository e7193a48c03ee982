/*
 * Checks the goods note from its arithmetic up to its printed page. The first tests call the
 * splitting, rounding and text helpers directly; the fixture's tests render a note from sample
 * data, read it back as words with boxes, and compare texts and positions in points. Helpers such
 * as lineOf, rowOf and moneyAt pick words by geometry and by the column edges in tx, so a change
 * of layout also changes the coordinates expected here. Tests may edit the fixture's parties
 * freely before rendering, because gtest builds a new fixture for each test.
 */
#include "documents/Torg12PDF.h"

#include "documents/DocumentSamples.h"
#include "documents/DrawingKit.h"
#include "documents/NumberWords.h"
#include "documents/PDFAudit.h"
#include "documents/PdfPages.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "model/DisplayText.h"
#include "model/Money.h"

#include <QBuffer>
#include <QLineF>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Torg12PDF;

namespace {

// The words of one printed line: same page, vertical centre within 2 pt, left to right.
QStringList lineOf(const PdfReadBack& pdf, const PdfWord& anchor) {
    // The anchor passes its own test, so a word taken from this reading is part of the result. The
    // page -1 that first() gives for an absent word matches nothing, and the caller's comparison
    // then fails on an empty list.
    QList<PdfWord> same;
    for (const PdfWord& word : pdf.words) {
        if (word.page == anchor.page && std::abs(word.box.center().y() - anchor.box.center().y()) < 2)
            same << word;
    }
    std::sort(same.begin(), same.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    QStringList texts;
    for (const PdfWord& word : same)
        texts << word.text;
    return texts;
}

// The page's words as printed lines: centres within 3 pt of the line's first word, left to right.
QString pageLines(const PdfReadBack& pdf, int page) {
    QList<PdfWord> words;
    for (const PdfWord& word : pdf.words) {
        if (word.page == page)
            words << word;
    }
    // Sorting by height first lets the next loop cut lines in one pass. The stable sort keeps the
    // reader's order among words of equal height.
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        return a.box.center().y() < b.box.center().y();
    });
    QList<QList<PdfWord>> lines;
    for (const PdfWord& word : words) {
        // The distance is measured from the line's first word, not the previous one, so small
        // shifts cannot add up: centres 100, 102 and 104 make two lines, because 104 is 4 from
        // 100.
        if (lines.isEmpty() || word.box.center().y() - lines.last().first().box.center().y() > 3)
            lines.append(QList<PdfWord>{});
        lines.last() << word;
    }
    QStringList texts;
    for (QList<PdfWord>& line : lines) {
        // Grouping went by height alone, so the words of a line still have to be put in order from
        // left to right.
        std::sort(line.begin(), line.end(),
                  [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
        QStringList parts;
        for (const PdfWord& word : line)
            parts << word.text;
        texts << parts.join(u' ');
    }
    return texts.join(u'\n');
}

// The words of the goods row whose name is `name` (top-aligned 2 pt below the row's top), left to right.
QList<PdfWord> rowOf(const PdfReadBack& pdf, const PdfWord& name, double height = 19.2) {
    // The row is a band of `height` points that starts 2 above the name's box. A name starting at
    // 302.5 selects centres between 300.5 and 319.7 with the default height, which is that of a
    // row with a one-line name; a taller row needs its own height passed in.
    const double top = name.box.top() - 2;
    QList<PdfWord> row;
    for (const PdfWord& word : pdf.words) {
        const double centre = word.box.center().y();
        if (word.page == name.page && centre > top && centre < top + height)
            row << word;
    }
    std::sort(row.begin(), row.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    return row;
}

QStringList textsOf(const QList<PdfWord>& words) {
    QStringList texts;
    for (const PdfWord& word : words)
        texts << word.text;
    return texts;
}

// Words equal to `text` on one page.
QList<PdfWord> onPage(const PdfReadBack& pdf, const QString& text, int page) {
    QList<PdfWord> found;
    for (const PdfWord& word : pdf.find(text)) {
        if (word.page == page)
            found << word;
    }
    return found;
}

// The first page's text as Qt PDF reads it.
QString qtPdfText(const QByteArray& pdf) {
    // A second reader beside poppler, used where the two differ. The buffer is declared first so
    // that it outlives the document reading from it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.getAllText(0).text();
}

// Columns are numbered from 1, and column n lies between tx[n - 1] and tx[n]. The whole box has to
// fit: a word that crosses a rule belongs to neither column, so spilling text fails the tests that
// ask for it here.
bool insideColumn(const PdfWord& word, int column) {
    return word.box.left() >= tx[column - 1] && word.box.right() <= tx[column];
}

class Torg12PDFTest : public ::testing::Test {
protected:
    // The two codes differ from each other, so a test can tell from the printed digits whose code
    // stands in which box.
    Torg12PDFTest()
        : org(DocumentSamples::company())
        , cp(DocumentSamples::buyer()) {
        org.okpo = QStringLiteral("11112222");
        cp.okpo = QStringLiteral("33334444");
    }

    // `count` lines "Товар i" of quantity i at price 1, no VAT: amounts stay below a thousand.
    Invoice simpleInvoice(int count) const {
        // With quantity i at price 1 the quantities and the amounts have the same sum, count *
        // (count + 1) / 2: 3 for two lines, 91 for thirteen and 820 for forty. Later tests expect
        // these figures in the totals rows.
        Invoice inv = DocumentSamples::invoice(0, VatRate::None);
        for (int i = 1; i <= count; ++i) {
            inv.lines << DocumentSamples::line(QStringLiteral("Товар %1").arg(i), i, 1);
        }
        return inv;
    }

    PdfReadBack rendered(const Invoice& inv, const std::optional<Torg12Data>& torg = std::nullopt,
                         std::optional<Counterparty> buyer = std::nullopt) const {
        // Without a buyer the fixture's counterparty is used, so a note that has no counterparty
        // cannot be made through this helper; such a test calls render itself.
        const QByteArray bytes = render(inv, org, buyer ? buyer : cp, st, torg).pdf;
        EXPECT_FALSE(bytes.isEmpty());
        // Every media box found has to be landscape A4 in points. The check does not stop the
        // test, so the words are read and compared as well.
        for (const QString& box : mediaBoxes(bytes))
            EXPECT_EQ(box, QStringLiteral("/MediaBox [ 0 0 841.89 595.28 ]"));
        return readPdf(bytes);
    }

    // rendered reads these members when it is called. A test changes them first and renders
    // afterwards, and may change them again for a second note.
    Organization org;
    Counterparty cp;
    AppSettings st;
};

} // namespace

TEST(Torg12PartsTest, LinePartsByRate) {
    struct Case {
        double amount;
        VatRate rate;
        LineParts parts;
    };
    // Included VAT is taken out of the amount: 1000 at 22 % holds 1000 * 22 / 122 = 180.33, which
    // leaves 819.67. VAT on top is added: 50 at 22 % gives 11 and 61. The two small cases sit on a
    // half kopeck: 0.25 gives 0.025 and is expected as 0.03, while 0.35 gives 0.035 and is also
    // expected as 0.03; 0.25 is exact in binary and 0.35 is stored slightly below its decimal
    // value.
    const Case cases[] = {
        {100, VatRate::R20, {100, 20, 120}},
        {120, VatRate::Inside20, {100, 20, 120}},
        {1000, VatRate::Inside22, {819.67, 180.33, 1000}},
        {10, VatRate::Inside10, {9.09, 0.91, 10}},
        {0.25, VatRate::R10, {0.25, 0.03, 0.28}},
        {0.35, VatRate::R10, {0.35, 0.03, 0.38}},
        {-100, VatRate::R20, {-100, -20, -120}},
        {-100, VatRate::None, {-100, 0, -100}},
        {-100, VatRate::Zero, {-100, 0, -100}},
        {50, VatRate::R22, {50, 11, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const LineParts got = lineParts(c.amount, c.rate);
        EXPECT_DOUBLE_EQ(got.noTax, c.parts.noTax);
        EXPECT_DOUBLE_EQ(got.vat, c.parts.vat);
        EXPECT_DOUBLE_EQ(got.withTax, c.parts.withTax);
    }
    // A rate prints the same text whether it is included or added on top, and no VAT at all reads
    // differently from a rate of zero.
    EXPECT_EQ(rateText(VatRate::None), QStringLiteral("Без НДС"));
    EXPECT_EQ(rateText(VatRate::Inside10), QStringLiteral("10%"));
    EXPECT_EQ(rateText(VatRate::R22), QStringLiteral("22%"));
    EXPECT_EQ(rateText(VatRate::Zero), QStringLiteral("0%"));
    EXPECT_EQ(rateText(VatRate::Inside20), QStringLiteral("20%"));
}

// `count` lines of one piece at `price`.
Invoice repeatedLines(VatRate rate, int count, double price) {
    // Equal lines round in the same direction, so their rounding differences add up instead of
    // cancelling out. The names are numbered from 1.
    Invoice inv = DocumentSamples::invoice(0, rate);
    for (int i = 0; i < count; ++i)
        inv.lines << DocumentSamples::line(QStringLiteral("Товар %1").arg(i + 1), 1, price);
    return inv;
}

// An invoice with the description that SCOPED_TRACE shows when a check on it fails. Two tests
// share these: one checks the computed parts, the other the printed ones.
struct NoteCase {
    const char* what;
    Invoice invoice;
};

// The invoices whose per-line rounding leaves the most over, and some that leave nothing.
QList<NoteCase> noteCases() {
    // 2.5 * 333.33 is 833.325, so here the amount itself already ends in half a kopeck before any
    // VAT is split off.
    Invoice oneLine = DocumentSamples::invoice(0, VatRate::R20);
    oneLine.lines << DocumentSamples::line(QStringLiteral("Товар"), 2.5, 333.33);
    // In the first case each line's VAT is 0.006 and rounds to 0.01, which makes 1.00 over 100
    // lines, while 20 % of the whole 3.00 is 0.60. Forty kopecks then have to be given back, one
    // each by 40 of the lines.
    return {
        {"100 x 0,03 at 20 % on top", repeatedLines(VatRate::R20, 100, 0.03)},
        {"100 x 0,05 at 20 % included", repeatedLines(VatRate::Inside20, 100, 0.05)},
        {"40 x 10,03 at 20 % on top", repeatedLines(VatRate::R20, 40, 10.03)},
        {"one line", oneLine},
        {"invoice 12", DocumentSamples::stressInvoice12()},
        {"invoice 13", DocumentSamples::stressInvoice13()},
        {"no VAT", repeatedLines(VatRate::None, 7, 0.333)},
        {"10 % included", repeatedLines(VatRate::Inside10, 30, 0.07)},
        {"22 % on top", repeatedLines(VatRate::R22, 30, 0.07)},
    };
}

// Each line within a kopeck of its own split, whole in itself, never negative; the sums are the
// invoice's own.
void expectSoundParts(const Invoice& inv, const QList<LineParts>& got) {
    // The loop indexes both lists by the same i, so a difference in size has to end the helper
    // here. ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(got.size(), inv.lines.size());
    // The sums are kept in whole kopecks, which add up exactly; a sum of doubles could drift over
    // a hundred lines.
    long long noTax = 0;
    long long vat = 0;
    long long withTax = 0;
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The line's split on its own, before any kopeck is moved between lines. One kopeck either
        // way is the most that a correction may change in each of the three figures.
        const LineParts own = lineParts(inv.lines[i].amount(), inv.vatRate);
        EXPECT_LE(std::abs(kopecksOf(got[i].noTax) - kopecksOf(own.noTax)), 1);
        EXPECT_LE(std::abs(kopecksOf(got[i].vat) - kopecksOf(own.vat)), 1);
        EXPECT_LE(std::abs(kopecksOf(got[i].withTax) - kopecksOf(own.withTax)), 1);
        // The corrected line must still add up in itself: a kopeck taken from the VAT also has to
        // show in the amount with tax or in the one without.
        EXPECT_EQ(kopecksOf(got[i].noTax) + kopecksOf(got[i].vat), kopecksOf(got[i].withTax));
        EXPECT_GE(got[i].noTax, 0);
        EXPECT_GE(got[i].vat, 0);
        EXPECT_GE(got[i].withTax, 0);
        noTax += kopecksOf(got[i].noTax);
        vat += kopecksOf(got[i].vat);
        withTax += kopecksOf(got[i].withTax);
    }
    // This is what the correction is for: the printed lines add up to the invoice's own figures,
    // not to the sum of separately rounded lines.
    EXPECT_EQ(noTax, kopecksOf(inv.subtotal()));
    EXPECT_EQ(vat, kopecksOf(inv.vatAmount()));
    EXPECT_EQ(withTax, kopecksOf(inv.total()));
}

TEST(Torg12PartsTest, NoteLinePartsAddUpToTheInvoiceWithinAKopeckPerLine) {
    for (const NoteCase& c : noteCases()) {
        SCOPED_TRACE(c.what);
        expectSoundParts(c.invoice, noteLineParts(c.invoice));
    }
    // The kopecks left over go one per line to the lines that lost (or gained) most, ties to the
    // earlier line.
    struct Case {
        const char* what;
        VatRate rate;
        QList<double> prices; // one piece each
        QList<LineParts> parts;
    };
    // Case one: each VAT of 2.468 rounds to 2.47, 7.41 in all, but 20 % of 37.02 is 7.40, so one
    // kopeck goes back. Case two: 2.008 gained 0.002 and 2.006 gained 0.004 by rounding to 2.01,
    // so the 10.03 line gives. Case three: 0.206 and 0.006 both gained 0.004, so the earlier line
    // gives. With included VAT the amount with tax stays 0.05 and the kopeck moves from the VAT to
    // the amount without it.
    const Case cases[] = {
        {"VAT on top rounded up on every line: the first gives one back",
         VatRate::R20,
         {12.34, 12.34, 12.34},
         {{12.34, 2.46, 14.80}, {12.34, 2.47, 14.81}, {12.34, 2.47, 14.81}}},
        {"the line that gained most gives back",
         VatRate::R20,
         {10.04, 10.03, 10.03},
         {{10.04, 2.01, 12.05}, {10.03, 2.00, 12.03}, {10.03, 2.01, 12.04}}},
        {"equal remainders of different amounts: the earlier line",
         VatRate::R20,
         {1.03, 0.03},
         {{1.03, 0.20, 1.23}, {0.03, 0.01, 0.04}}},
        {"included VAT: the first line takes the kopeck",
         VatRate::Inside20,
         {0.05, 0.05, 0.05},
         {{0.05, 0.00, 0.05}, {0.04, 0.01, 0.05}, {0.04, 0.01, 0.05}}},
        {"nothing left over", VatRate::R20, {100, 50}, {{100, 20, 120}, {50, 10, 60}}},
        {"no VAT", VatRate::None, {0.1, 0.2}, {{0.1, 0, 0.1}, {0.2, 0, 0.2}}},
        {"no lines", VatRate::R20, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Invoice inv = DocumentSamples::invoice(0, c.rate);
        for (double price : c.prices)
            inv.lines << DocumentSamples::line(QStringLiteral("Товар"), 1, price);
        const QList<LineParts> got = noteLineParts(inv);
        ASSERT_EQ(got.size(), c.parts.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(got[i].noTax, c.parts[i].noTax);
            EXPECT_DOUBLE_EQ(got[i].vat, c.parts[i].vat);
            EXPECT_DOUBLE_EQ(got[i].withTax, c.parts[i].withTax);
        }
        // The same lists also pass the general check, so an expected row that did not add up to
        // its invoice would show here.
        expectSoundParts(inv, got);
    }
}

TEST(Torg12PartsTest, ValuesFallbacksWordsAndTypedNumbers) {
    // A typed value is trimmed, and one that is blank after trimming counts as missing. The
    // fallback is returned exactly as given, with its spaces, as the second line shows.
    EXPECT_EQ(tval(QStringLiteral("  42 \n"), QStringLiteral("x")), QStringLiteral("42"));
    EXPECT_EQ(tval(QStringLiteral("   "), QStringLiteral(" f ")), QStringLiteral(" f "));
    EXPECT_EQ(tval(std::nullopt, QStringLiteral("f")), QStringLiteral("f"));

    EXPECT_EQ(wordBelow(3, true), QStringLiteral("три"));
    // Words are expected for a whole number of ordinary size with the flag set. Fractions, huge
    // and negative values, NaN and infinity all give an empty text, as does a cleared flag.
    for (double value : {2.5, 1e20, -3.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(wordBelow(value, true), QString());
    }
    EXPECT_EQ(wordBelow(3, false), QString());

    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A comma and a point both serve as the decimal sign, and a space or tab around the number is
    // accepted. A line break, a unit after the number, a second comma or the word "nan" makes the
    // whole text no number, so it is not summed as one.
    const Case cases[] = {{"2,5", 2.5},          {" 3\t", 3.0},          {"+4", 4.0},
                          {"-1.5", -1.5},        {"1e3", 1000.0},        {"", std::nullopt},
                          {"кг", std::nullopt},  {"3\n", std::nullopt},  {"3 кг", std::nullopt},
                          {"nan", std::nullopt}, {"1,2,3", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readExtraNumber(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(Torg12PartsTest, RequisitesLines) {
    Organization org;
    org.name = QStringLiteral("ООО «А»");
    org.inn = QStringLiteral("7701234567");
    org.kpp = QStringLiteral("770101001");
    org.phone = QStringLiteral("+7 495 000-00-00");
    org.okpo = QStringLiteral("123");
    // The phone and the OKPO code are set above but are not expected in the line.
    EXPECT_EQ(orgLine(org), QStringLiteral("ООО «А», ИНН 7701234567, КПП 770101001"));
    // Twelve digits instead of ten: the KPP set earlier is still there but must drop out of the
    // line.
    org.inn = QStringLiteral("770123456789");
    org.legalAddress = QStringLiteral("г. Москва");
    org.bankAccount = QStringLiteral("40702");
    org.bankName = QStringLiteral("Банк");
    org.bik = QStringLiteral("0445");
    org.corrAccount = QStringLiteral("30101");
    EXPECT_EQ(orgLine(org),
              QStringLiteral("ООО «А», ИНН 770123456789, г. Москва, р/с 40702, в банке Банк, БИК 0445, "
                             "к/с 30101"));

    // This party has a KPP and no INN, and its BIK is empty. Fields without a value leave neither
    // a label nor a stray comma behind.
    Counterparty cp;
    cp.name = QStringLiteral("ИП Петров");
    cp.kpp = QStringLiteral("500101001");
    cp.address = QStringLiteral("г. Химки");
    cp.bik = QString();
    cp.bankAccount = QStringLiteral("40802");
    EXPECT_EQ(cpLine(cp), QStringLiteral("ИП Петров, КПП 500101001, г. Химки, р/с 40802"));
}

TEST_F(Torg12PDFTest, AutomaticBasisNamesThePaymentOrderOnlyOnceThePaymentIsWhole) {
    struct Case {
        InvoiceStatus status;
        const char* basis;
    };
    // All three invoices carry the number and date of a payment order, so the status alone decides
    // which basis is printed.
    const Case cases[] = {
        {InvoiceStatus::PartiallyPaid, "Основание счёт № 42 от 5.03.2025"},
        {InvoiceStatus::Sent, "Основание счёт № 42 от 5.03.2025"},
        {InvoiceStatus::Paid, "Основание платежное поручение № 318 от 6.03.2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.status).toStdString());
        Invoice inv = simpleInvoice(1);
        inv.status = c.status;
        inv.paidOrderNumber = QStringLiteral("318");
        // The moment is given in Moscow time and handed over in UTC. Noon there is 9:00 UTC, so
        // the calendar day is 6 March in both.
        inv.paidOrderDate = QDateTime(QDate(2025, 3, 6), QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
        const QString text = pageLines(rendered(inv), 0);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.basis))) << text.toStdString();
        // Checked in both directions: the words must appear for the paid invoice and be absent for
        // the other two.
        EXPECT_EQ(text.contains(QStringLiteral("платежное поручение")), c.status == InvoiceStatus::Paid);
    }
}

TEST_F(Torg12PDFTest, HeaderWithoutNoteDataUsesTheInvoiceAndDefaults) {
    const Invoice inv = simpleInvoice(1);
    const PdfReadBack pdf = rendered(inv);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pageSizes[0].width(), 841.89, 0.01);
    EXPECT_NEAR(pdf.pageSizes[0].height(), 595.28, 0.01);
    const QString text = pageLines(pdf, 0);
    for (const char* expected :
         {"Унифицированная форма № ТОРГ-12", "ТОВАРНАЯ НАКЛАДНАЯ", "Форма по ОКУД 0330212",
          "Вид операции Основной", "Основание счёт № 42 от 5.03.2025", "Страница 1",
          "ООО «Ромашка», ИНН 7701234567, КПП 770101001, 123001, г. Москва",
          "Поставщик ООО «Тест», ИНН 7712345678"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    // The number is printed in the basis line as well, so the last match is taken: the one in the
    // document number's cell, further down the page. The limits below are the cell's sides and its
    // top and bottom; the date's cell follows to its right from 369.
    const PdfWord number = pdf.find(QStringLiteral("42")).last();
    EXPECT_GT(number.box.left(), 299);
    EXPECT_LT(number.box.right(), 369);
    EXPECT_GT(number.box.center().y(), 212.6);
    EXPECT_LT(number.box.center().y(), 224.2);
    const PdfWord date = pdf.find(QStringLiteral("5.03.2025")).last();
    EXPECT_GT(date.box.left(), 369);
    EXPECT_LT(date.box.right(), 438);

    // The OKPO codes: the organisation's at 63.8 and 122.4, the counterparty's at 103.7 and 148.8.
    const QList<PdfWord> own = pdf.find(QStringLiteral("11112222"));
    const QList<PdfWord> theirs = pdf.find(QStringLiteral("33334444"));
    ASSERT_EQ(own.size(), 2);
    ASSERT_EQ(theirs.size(), 2);
    // Compares the word's centre with the middle of its box. For 63.8 to 73.9 the middle is 68.85,
    // so centres from just above 67.35 to just below 70.35 pass.
    auto centredIn = [](const PdfWord& word, double top, double bottom) {
        return std::abs(word.box.center().y() - (top + bottom) / 2) < 1.5;
    };
    EXPECT_TRUE(centredIn(own[0], 63.8, 73.9));
    EXPECT_TRUE(centredIn(theirs[0], 103.7, 122.4));
    EXPECT_TRUE(centredIn(own[1], 122.4, 148.8));
    EXPECT_TRUE(centredIn(theirs[1], 148.8, 174.7));

    // The shipper's requisites stand on the rule at 73.9.
    const PdfWord shipper = pdf.first(QStringLiteral("30101810400000000225"));
    EXPECT_LT(shipper.box.bottom(), 73.9);
    EXPECT_GT(shipper.box.bottom(), 66);
}

// A shipper of two full lines (a long address and bank details) stays clear of the form code's label.
TEST_F(Torg12PDFTest, LongShipperStopsShortOfTheFormCodeLabel) {
    // The fixture's other requisites stay as they are; the longer address alone pushes the line to
    // its second row.
    org.legalAddress =
        QStringLiteral("125009, г. Москва, ул. Тверская, д. 7, строение 2, этаж 3, помещение IV, офис 12");
    const PdfReadBack pdf = rendered(simpleInvoice(1));
    const PdfWord form = pdf.first(QStringLiteral("Форма"));
    const PdfWord okud = pdf.first(QStringLiteral("ОКУД"));
    ASSERT_EQ(form.page, 0);
    // The label is read as several words, so the boxes of its first and last word are joined to
    // cover the whole of it.
    const QRectF label = form.box.united(okud.box);
    int shipperWords = 0;
    for (const PdfWord& word : pdf.words) {
        // Keeps the words above the rule at 73.9 that start no more than 12 points above the
        // label. The label's own words are left out, and so is whatever starts to the right of it.
        if (word.page != 0 || word.box.bottom() > 73.9 || word.box.top() < label.top() - 12 ||
            label.contains(word.box) || word.box.left() >= label.right()) {
            continue;
        }
        ++shipperWords;
        EXPECT_LT(word.box.right(), label.left()) << word.text.toStdString() << " runs under the label";
    }
    // Without this count the test would pass with no word selected at all, for instance after the
    // header had moved.
    EXPECT_GT(shipperWords, 10) << "the shipper's two lines are read";
}

TEST_F(Torg12PDFTest, NoteDataAndMissingCounterparty) {
    Invoice inv = simpleInvoice(1);
    // The invoice is dated 20 April and the note 5 March, so the dates expected below can come
    // from the note's data alone.
    inv.date = QDateTime(QDate(2025, 4, 20), QTime(10, 0), QTimeZone("Europe/Moscow")).toUTC();
    Torg12Data torg;
    // The spaces around the number must not reach the page: "Т-77 5.03.2025" is expected with a
    // single space between the two cells.
    torg.number = QStringLiteral("  Т-77  ");
    torg.date = QDateTime(QDate(2025, 3, 5), QTime(10, 0), QTimeZone("Europe/Moscow")).toUTC();
    torg.basis = QStringLiteral("договор поставки № 9");
    torg.operationKind = QStringLiteral("Продажа");
    torg.transportNumber = QStringLiteral("ТН-5");
    torg.proxyNumber = QStringLiteral("17");
    torg.releaseTo = QStringLiteral("Сидорову");
    // Calls render directly, because rendered would put the fixture's counterparty in place of the
    // missing one.
    const QByteArray bytes = render(inv, org, std::nullopt, st, torg).pdf;
    const PdfReadBack pdf = readPdf(bytes);
    const QString text = pageLines(pdf, 0);
    for (const char* expected : {"Т-77 5.03.2025", "Основание договор поставки № 9", "Вид операции Продажа",
                                 "\"5\" марта 2025 года", "выданной Сидорову"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    // The default operation kind gives way to the typed one. With no counterparty two blanks of 20
    // underscores are printed, its code is absent, and the organisation's code still stands in
    // both of its boxes.
    EXPECT_FALSE(text.contains(QStringLiteral("Основной")));
    EXPECT_EQ(pdf.find(QString(20, u'_')).size(), 2);
    EXPECT_EQ(pdf.find(QStringLiteral("33334444")).size(), 0);
    EXPECT_EQ(pdf.find(QStringLiteral("11112222")).size(), 2);
    const PdfWord transport = pdf.first(QStringLiteral("ТН-5"));
    EXPECT_GT(transport.box.center().y(), 202.6);
    EXPECT_LT(transport.box.center().y(), 212.6);
}

TEST_F(Torg12PDFTest, GoodsRowColumnsByRate) {
    struct Case {
        VatRate rate;
        QStringList row;    // columns 10 to 15 of the line
        QStringList totals; // columns 10 to 15 of both totals rows
    };
    // Three pieces at 40 make 120. Included VAT is 120 / 6 = 20 and leaves 100; on top it is 24
    // and makes 144. With no VAT or a zero rate the VAT cell is empty, so those lists are one
    // entry shorter, while the text for no VAT is read as two words and adds one back.
    const Case cases[] = {
        {VatRate::Inside20,
         {"3", "40,00", "100,00", "20%", "20,00", "120,00"},
         {"3", "Х", "100,00", "Х", "20,00", "120,00"}},
        {VatRate::R20,
         {"3", "40,00", "120,00", "20%", "24,00", "144,00"},
         {"3", "Х", "120,00", "Х", "24,00", "144,00"}},
        {VatRate::None,
         {"3", "40,00", "120,00", "Без", "НДС", "120,00"},
         {"3", "Х", "120,00", "Х", "120,00"}},
        {VatRate::Zero, {"3", "40,00", "120,00", "0%", "120,00"}, {"3", "Х", "120,00", "Х", "120,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.rate).toStdString());
        Invoice inv = DocumentSamples::invoice(0, c.rate);
        inv.lines << DocumentSamples::line(QStringLiteral("Пакет"), 3, 40);
        const PdfReadBack pdf = rendered(inv);
        const PdfWord name = pdf.first(QStringLiteral("Пакет"));
        ASSERT_EQ(name.page, 0);
        EXPECT_TRUE(insideColumn(name, 2));
        const QList<PdfWord> row = rowOf(pdf, name);
        // Number, name and unit are followed directly by column 10: the columns between are empty
        // in a note without extra data and leave no words.
        EXPECT_EQ(textsOf(row),
                  (QStringList{QStringLiteral("1"), QStringLiteral("Пакет"), QStringLiteral("шт")} + c.row));
        ASSERT_FALSE(row.isEmpty());
        EXPECT_TRUE(insideColumn(row.first(), 1));
        EXPECT_TRUE(insideColumn(row.last(), 15));
        for (const char* label : {"Итого", "Всего"}) {
            SCOPED_TRACE(label);
            const QStringList totals = lineOf(pdf, pdf.first(QString::fromUtf8(label)));
            // Counts from the end of the line, so the words of the row's label, which differ
            // between the two totals rows, do not matter.
            EXPECT_EQ(totals.mid(totals.size() - c.totals.size()), c.totals);
        }
    }
}

TEST_F(Torg12PDFTest, PriceWithFractionsOfAKopeckPrintsSoTheRowMultipliesOut) {
    Invoice inv = DocumentSamples::invoice(0, VatRate::None);
    for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines())
        inv.lines << DocumentSamples::line(QString::fromUtf16(l.name), l.qty, l.price);
    const PdfReadBack pdf = rendered(inv);
    for (const DocumentSamples::PricedLine& l : DocumentSamples::pricedLines()) {
        SCOPED_TRACE(l.priceText);
        // The pattern has a space on both sides, so whole cells have to match: a quantity of 2 is
        // not found at the end of 12. The rate printed after the amount supplies the last space.
        const QString row = textsOf(rowOf(pdf, pdf.first(QString::fromUtf16(l.name)))).join(u' ');
        // Columns 10 to 12: quantity, price, amount.
        EXPECT_TRUE(row.contains(QStringLiteral(" %1 %2 %3 ")
                                     .arg(QString::number(l.qty), QString::fromUtf8(l.priceText),
                                          QString::fromUtf8(l.amountText))))
            << row.toStdString();
    }
}

TEST_F(Torg12PDFTest, NoteTotalsAgreeWithTheInvoice) {
    // The names have no space in them, so each is read as one word and first() can find its row.
    Invoice inv = DocumentSamples::invoice(0, VatRate::R20);
    for (int i = 0; i < 3; ++i)
        inv.lines << DocumentSamples::line(QStringLiteral("Лента%1").arg(i + 1), 1, 12.34);
    // Stops here if the invoice itself comes out differently: 3 * 12.34 = 37.02, with 7.40 of VAT
    // 44.42. The figures below hold for this sum alone.
    ASSERT_DOUBLE_EQ(inv.total(), 44.42);
    const PdfReadBack pdf = rendered(inv);
    // Price, amount and rate are the same in all three rows. mid(4) skips the number, name, unit
    // and quantity, so each comparison starts at the price.
    const QStringList columns = {QStringLiteral("12,34"), QStringLiteral("12,34"), QStringLiteral("20%")};
    // The kopeck the per-line rounding leaves over comes back from the first of the equal lines.
    EXPECT_EQ(textsOf(rowOf(pdf, pdf.first(QStringLiteral("Лента1")))).mid(4),
              (columns + QStringList{QStringLiteral("2,46"), QStringLiteral("14,80")}));
    EXPECT_EQ(textsOf(rowOf(pdf, pdf.first(QStringLiteral("Лента3")))).mid(4),
              (columns + QStringList{QStringLiteral("2,47"), QStringLiteral("14,81")}));
    for (const char* label : {"Итого", "Всего"}) {
        SCOPED_TRACE(label);
        const QStringList totals = lineOf(pdf, pdf.first(QString::fromUtf8(label)));
        EXPECT_EQ(totals.mid(totals.size() - 6),
                  (QStringList{QStringLiteral("3"), QStringLiteral("Х"), QStringLiteral("37,02"),
                               QStringLiteral("Х"), QStringLiteral("7,40"), QStringLiteral("44,42")}));
    }
    EXPECT_TRUE(pageLines(pdf, 0).contains(QStringLiteral("Сорок четыре рубля 42 копейки")));
}

// The money printed in one column on the line of `anchor` (words joined, "1 234,56" read as 1234.56);
// 0 when the cell is empty.
double moneyAt(const PdfReadBack& pdf, const PdfWord& anchor, int column) {
    // A figure that crosses a column rule is not inside the column and reads as 0, so overflowing
    // text shows up as a wrong amount. Both an empty cell and a printed zero give 0, which suits
    // rows without VAT.
    QList<PdfWord> cell;
    for (const PdfWord& word : pdf.words) {
        if (word.page == anchor.page && std::abs(word.box.center().y() - anchor.box.center().y()) < 2 &&
            insideColumn(word, column))
            cell << word;
    }
    // The groups of a large figure can arrive as separate words, so they are sorted by position
    // before joining: "1", "234,56" becomes "1234,56" and is then read with a point.
    std::sort(cell.begin(), cell.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    QString text;
    for (const PdfWord& word : cell)
        text += word.text;
    return text.isEmpty() ? 0.0 : text.replace(u',', u'.').toDouble();
}

TEST_F(Torg12PDFTest, NoteRowsStayWithinAKopeckOfTheirOwnSplitAndTotalTheInvoice) {
    for (const NoteCase& c : noteCases()) {
        SCOPED_TRACE(c.what);
        const Invoice& inv = c.invoice;
        const PdfReadBack pdf = rendered(inv);
        // Rows by their number in column 1, below the header's numbering row.
        QMap<int, PdfWord> rows;
        QList<PdfWord> pageTotals;
        QList<PdfWord> noteTotals;
        // Sorts the words under the header into three kinds by place and text. toInt gives 0 for
        // anything that is not a number, so only positive numbers in column 1 count as rows. The
        // two labels must end left of tx[7], which leaves out the same words printed further
        // right.
        for (const PdfWord& word : pdf.words) {
            if (word.box.center().y() < 300.5)
                continue;
            if (insideColumn(word, 1) && word.text.toInt() > 0)
                rows.insert(word.text.toInt(), word);
            else if (word.text == QStringLiteral("Итого") && word.box.right() < tx[7])
                pageTotals << word;
            else if (word.text == QStringLiteral("накладной") && word.box.right() < tx[7])
                noteTotals << word;
        }
        // The map holds one entry per number, so a row that is missing or numbered twice makes the
        // count too small.
        ASSERT_EQ(rows.size(), inv.lines.size());
        for (qsizetype i = 0; i < inv.lines.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const PdfWord& number = rows[int(i + 1)];
            const LineParts own = lineParts(inv.lines[i].amount(), inv.vatRate);
            // Columns 12, 14 and 15 hold the amount without tax, the VAT and the amount with tax,
            // in the order of the fields of LineParts.
            const LineParts printed{moneyAt(pdf, number, 12), moneyAt(pdf, number, 14),
                                    moneyAt(pdf, number, 15)};
            // One kopeck of difference is allowed. The tiny addition covers binary rounding, since
            // the difference of two doubles such as 2.47 and 2.46 need not be exactly 0.01.
            EXPECT_NEAR(printed.noTax, own.noTax, 0.01 + 1e-9);
            EXPECT_NEAR(printed.vat, own.vat, 0.01 + 1e-9);
            EXPECT_NEAR(printed.withTax, own.withTax, 0.01 + 1e-9);
            EXPECT_EQ(kopecksOf(printed.noTax) + kopecksOf(printed.vat), kopecksOf(printed.withTax));
            EXPECT_GE(printed.noTax, 0);
            EXPECT_GE(printed.withTax, 0);
        }
        // Page numbers start at 0, so the highest page with a row, plus one, is the number of
        // pages up to the last goods row. Each of them must have its own totals row and the page
        // of a separate closing block none.
        int goodsPages = 0;
        for (const PdfWord& number : rows)
            goodsPages = std::max(goodsPages, number.page + 1);
        ASSERT_EQ(pageTotals.size(), goodsPages);
        long long noTax = 0;
        long long vat = 0;
        long long withTax = 0;
        // The totals of the pages are themselves printed figures; added up in kopecks they must
        // give the invoice exactly, with no rounding between pages.
        for (const PdfWord& total : pageTotals) {
            noTax += kopecksOf(moneyAt(pdf, total, 12));
            vat += kopecksOf(moneyAt(pdf, total, 14));
            withTax += kopecksOf(moneyAt(pdf, total, 15));
        }
        const LineParts invoiceParts{inv.subtotal(), inv.vatAmount(), inv.total()};
        EXPECT_EQ(noTax, kopecksOf(invoiceParts.noTax));
        EXPECT_EQ(vat, kopecksOf(invoiceParts.vat));
        EXPECT_EQ(withTax, kopecksOf(invoiceParts.withTax));
        ASSERT_EQ(noteTotals.size(), 1);
        EXPECT_EQ(kopecksOf(moneyAt(pdf, noteTotals.first(), 12)), kopecksOf(invoiceParts.noTax));
        EXPECT_EQ(kopecksOf(moneyAt(pdf, noteTotals.first(), 14)), kopecksOf(invoiceParts.vat));
        EXPECT_EQ(kopecksOf(moneyAt(pdf, noteTotals.first(), 15)), kopecksOf(invoiceParts.withTax));
    }
}

TEST_F(Torg12PDFTest, TotalsRowsCarryTheVatOfTheirLines) {
    struct Case {
        const char* name;
        VatRate rate;
        QList<InvoiceLine> lines;
        const char* totals; // columns 10 to 15
    };
    // On top: 1234.99 + 2 * 919.99 = 3074.97. VAT rounded per line would be 247.00 + 368.00 =
    // 615.00, but 20 % of the sum is 614.99, and that is what the totals must show. Included: 2155
    // / 6 = 359.17, which leaves 1795.83.
    const Case cases[] = {
        {"20% on top",
         VatRate::R20,
         {DocumentSamples::line(QStringLiteral("Стол"), 1, 1234.99),
          DocumentSamples::line(QStringLiteral("Стул"), 2, 919.99)},
         "3 Х 3 074,97 Х 614,99 3 689,96"},
        {"20% inside",
         VatRate::Inside20,
         {DocumentSamples::line(QStringLiteral("Стол"), 1, 1800),
          DocumentSamples::line(QStringLiteral("Стул"), 1, 355)},
         "2 Х 1 795,83 Х 359,17 2 155,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice inv = DocumentSamples::invoice(0, c.rate);
        inv.lines = c.lines;
        const PdfReadBack pdf = rendered(inv);
        for (const char* label : {"Итого", "Всего"}) {
            SCOPED_TRACE(label);
            const QString totals = lineOf(pdf, pdf.first(QString::fromUtf8(label))).join(u' ');
            EXPECT_TRUE(totals.endsWith(QString::fromUtf8(c.totals))) << totals.toStdString();
        }
    }
    // Each page's row sums the VAT of that page's lines; the note's row all of them.
    Invoice many = DocumentSamples::invoice(0, VatRate::R20);
    // Sixteen lines with 2.00 of VAT each. Fourteen fit on the first page, which gives 28.00 and
    // 168.00; the other two give 4.00 and 24.00 on the second.
    for (int i = 1; i <= 16; ++i)
        many.lines << DocumentSamples::line(QStringLiteral("Товар %1").arg(i), 1, 10);
    const PdfReadBack pdf = rendered(many);
    ASSERT_GE(pdf.pageCount(), 2);
    // value(0) gives a default word when the page has no totals row, so the test fails on the
    // comparison instead of indexing an empty list.
    const QStringList pageOne = lineOf(pdf, onPage(pdf, QStringLiteral("Итого"), 0).value(0));
    EXPECT_EQ(pageOne.mid(pageOne.size() - 2),
              (QStringList{QStringLiteral("28,00"), QStringLiteral("168,00")}));
    const QStringList pageTwo = lineOf(pdf, onPage(pdf, QStringLiteral("Итого"), 1).value(0));
    EXPECT_EQ(pageTwo.mid(pageTwo.size() - 2),
              (QStringList{QStringLiteral("4,00"), QStringLiteral("24,00")}));
    const QStringList whole = lineOf(pdf, pdf.first(QStringLiteral("Всего")));
    EXPECT_EQ(whole.mid(whole.size() - 2), (QStringList{QStringLiteral("32,00"), QStringLiteral("192,00")}));
}

TEST_F(Torg12PDFTest, ManyLinesBreakPagesWithPageTotals) {
    // One-line names make rows 19.2 high: 14 rows fit under the header of each page, and after
    // 40 lines the closing block no longer fits on page 3.
    const PdfReadBack pdf = rendered(simpleInvoice(40));
    ASSERT_EQ(pdf.pageCount(), 4);
    struct Page {
        int first;
        int last;
    };
    // First and last line number on each page: 14, 14 and 12 rows.
    const Page pages[] = {{1, 14}, {15, 28}, {29, 40}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        // From 1 to 14 there are 14 rows, and the caption in the table header holds the same word
        // once more, hence 15: the difference plus 2.
        EXPECT_EQ(onPage(pdf, QStringLiteral("Товар"), page).size(), pages[page].last - pages[page].first + 2)
            << "the header's caption and every row";
        EXPECT_TRUE(pageLines(pdf, page).contains(QStringLiteral("Страница %1").arg(page + 1)));
        // The quantities equal the line numbers: 105 on the first page, 301 on the second and 414
        // on the third, 820 together. At price 1 the same figure is also both amounts.
        int qty = 0;
        for (int i = pages[page].first; i <= pages[page].last; ++i)
            qty += i;
        const QList<PdfWord> totals = onPage(pdf, QStringLiteral("Итого"), page);
        ASSERT_EQ(totals.size(), 1);
        const QString amount = QStringLiteral("%1,00").arg(qty);
        EXPECT_EQ(lineOf(pdf, totals.first()),
                  (QStringList{QStringLiteral("Итого"), QString::number(qty), QStringLiteral("Х"), amount,
                               QStringLiteral("Х"), amount}));
        // The totals row must end at or above 582.21, so a page filled with 14 rows still has room
        // for it.
        EXPECT_LE(totals.first().box.bottom(), 572.61 + 9.6);
    }
    const QStringList whole = lineOf(pdf, pdf.first(QStringLiteral("Всего")));
    EXPECT_EQ(whole.mid(whole.size() - 6),
              (QStringList{QStringLiteral("накладной"), QStringLiteral("820"), QStringLiteral("Х"),
                           QStringLiteral("820,00"), QStringLiteral("Х"), QStringLiteral("820,00")}));
    EXPECT_EQ(pdf.first(QStringLiteral("Всего")).page, 2);

    // The closing block's own page: its number, no table header, the block at its base place.
    const QString closing = pageLines(pdf, 3);
    // The line break in the expected text makes the page number the whole first line, so nothing
    // else may stand beside or above it.
    EXPECT_TRUE(closing.startsWith(QStringLiteral("Страница 4\n"))) << closing.toStdString();
    EXPECT_TRUE(onPage(pdf, QStringLiteral("Товар"), 3).isEmpty());
    EXPECT_TRUE(closing.contains(QStringLiteral("и содержит Сорок порядковых номеров записей")));
    EXPECT_TRUE(closing.contains(QStringLiteral("Восемьсот двадцать рублей 00 копеек")));
    EXPECT_EQ(pdf.first(QStringLiteral("Товарная")).page, 3);
}

TEST_F(Torg12PDFTest, ClosingBlockFollowsAShortTable) {
    // Renders a note with this many lines and returns where the closing block begins, taking the
    // first word "Товарная" as its top. The block must still be on the only page.
    auto closingTop = [&](int lines) {
        const PdfReadBack pdf = rendered(simpleInvoice(lines));
        EXPECT_EQ(pdf.pageCount(), 1);
        return pdf.first(QStringLiteral("Товарная")).box.top();
    };
    const double base = closingTop(0); // the totals end at 319.7: the block keeps its place
    EXPECT_NEAR(closingTop(1), base, 0.01);
    // Rows start at 300.5. One row and the totals end at 300.5 + 19.2 + 19.2 = 338.9, which still
    // leaves the block at its base. Three rows and the totals end at 377.3, so the block must move
    // down by the difference of 38.4.
    EXPECT_NEAR(closingTop(3), base + (300.5 + 3 * 19.2 + 19.2 - 338.9), 0.01);
    EXPECT_NEAR(base, 339.6 - 1.44, 2.5);
}

TEST_F(Torg12PDFTest, ClosingBlockSumsSignaturesAndWords) {
    Invoice inv = simpleInvoice(2);
    Torg12Data torg;
    // The typed values are texts, keyed by the line's id. Places and gross mass add up to 3 + 3 =
    // 6 each. The net mass is 2.5, because "кг" is no number and adds nothing to the sum.
    Torg12LineExtra first;
    first.netto = QStringLiteral("2,5");
    first.places = QStringLiteral("3");
    first.gross = QStringLiteral("3");
    Torg12LineExtra second;
    second.places = QStringLiteral("3");
    second.gross = QStringLiteral("3");
    second.netto = QStringLiteral("кг");
    torg.lineExtras.insert(lineKey(inv.lines[0].id), first);
    torg.lineExtras.insert(lineKey(inv.lines[1].id), second);
    // Both names are given and the first must win: the other one is expected nowhere on the page.
    // In NoteDataAndMissingCounterparty the second is set alone and is printed.
    torg.proxyIssuedTo = QStringLiteral("Петрову П. П.");
    torg.releaseTo = QStringLiteral("Сидорову");
    const PdfReadBack pdf = rendered(inv, torg);
    const QString text = pageLines(pdf, 0);
    for (const char* expected : {"и содержит Два порядковых номеров записей", "шесть",
                                 "выданной Петрову П. П.", "Три рубля 00 копеек", "Генеральный директор",
                                 "Смирнов А. В.", "Груз получил", "грузополучатель"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Сидорову")));
    // The net mass 2.5 has digits in its box and no words; the typed "кг" is printed as it stands.
    const PdfWord net = pdf.first(QStringLiteral("2,5"));
    // One of the two stands in the goods row and the other in the net mass box. The box comes
    // later on the page, so it is the last match.
    ASSERT_EQ(pdf.find(QStringLiteral("2,5")).size(), 2);
    EXPECT_TRUE(insideColumn(net, 10));
    const PdfWord netBox = pdf.find(QStringLiteral("2,5")).last();
    EXPECT_GT(netBox.box.left(), 675);
    EXPECT_TRUE(insideColumn(pdf.first(QStringLiteral("кг")), 10));
    EXPECT_EQ(pdf.find(QStringLiteral("шесть")).size(), 1); // gross in words; places get none
    // Places and gross mass are both 6, so the text cannot tell them apart. The first check looks
    // for one between 200.6 and 283.2, the second for one to the right of 675.
    const QList<PdfWord> sixes = pdf.find(QStringLiteral("6"));
    EXPECT_TRUE(std::any_of(sixes.cbegin(), sixes.cend(), [](const PdfWord& w) {
        return w.box.left() > 200.6 && w.box.right() < 283.2 && w.box.center().y() > 382.6;
    })) << "the places box";
    EXPECT_TRUE(std::any_of(sixes.cbegin(), sixes.cend(), [](const PdfWord& w) {
        return w.box.left() > 675;
    })) << "the gross mass box";
    // Net and gross differ here: each figure sits on the line of its own label.
    const PdfWord netLabel = pdf.first(QStringLiteral("(нетто)"));
    const PdfWord grossLabel = pdf.first(QStringLiteral("(брутто)"));
    ASSERT_EQ(netLabel.page, 0);
    ASSERT_EQ(grossLabel.page, 0);
    // A figure belongs to a label when the label's middle lies within the figure's height. This
    // tolerates different font sizes and still tells two neighbouring lines apart.
    const auto sitsBeside = [](const PdfWord& figure, const PdfWord& label) {
        return figure.box.top() < label.box.center().y() && label.box.center().y() < figure.box.bottom();
    };
    const auto grossBox =
        std::find_if(sixes.cbegin(), sixes.cend(), [](const PdfWord& w) { return w.box.left() > 675; });
    // find_if gives the end iterator when no such word exists, so this has to stop the test before
    // the iterator is dereferenced below.
    ASSERT_NE(grossBox, sixes.cend());
    EXPECT_TRUE(sitsBeside(netBox, netLabel)) << netBox.box.top() << " " << netLabel.box.top();
    EXPECT_TRUE(sitsBeside(*grossBox, grossLabel)) << grossBox->box.top() << " " << grossLabel.box.top();

    // A 12-digit INN turns the signatory from a general director into a sole proprietor. The same
    // invoice and data are rendered again, so the organisation is the one thing that changed.
    org.inn = QStringLiteral("770123456789");
    const PdfReadBack sole = rendered(inv, torg);
    EXPECT_EQ(sole.find(QStringLiteral("Индивидуальный")).size(), 1);
    EXPECT_EQ(sole.find(QStringLiteral("Генеральный")).size(), 0);
}

TEST_F(Torg12PDFTest, ARowTallerThanTheSpaceLeftStartsANewPage) {
    // Thirteen one-line rows leave room on the first page for one more row of the same height, but
    // not for a name that wraps over many lines.
    Invoice inv = simpleInvoice(13);
    inv.lines << DocumentSamples::line(QStringLiteral("Очень длинное наименование товара ").repeated(12), 1,
                                       1);
    const PdfReadBack pdf = rendered(inv);
    // A missing word comes back with page -1, which fails the next check instead of reading from
    // an empty list.
    const PdfWord number = onPage(pdf, QStringLiteral("14"), 1).value(0, PdfWord{-1, {}, {}});
    EXPECT_EQ(number.page, 1) << "the tall 14th row moved to page 2";
    EXPECT_TRUE(insideColumn(number, 1));
    // The first page adds up the thirteen rows it shows, 1 + 2 + ... + 13 = 91, without the row
    // that moved on.
    EXPECT_EQ(lineOf(pdf, onPage(pdf, QStringLiteral("Итого"), 0).first()).value(1), QStringLiteral("91"));
}

TEST_F(Torg12PDFTest, AFirstRowTallerThanPageOneLeavesItWithZeroTotals) {
    Invoice inv = simpleInvoice(0);
    // Sixty repetitions need more height than the first page has under the table header, so there
    // is no row that could be placed before the break.
    inv.lines << DocumentSamples::line(QStringLiteral("Наименование без конца и края ").repeated(60), 2, 5);
    const PdfReadBack pdf = rendered(inv);
    ASSERT_GE(pdf.pageCount(), 2);
    const QList<PdfWord> pageOneTotals = onPage(pdf, QStringLiteral("Итого"), 0);
    ASSERT_EQ(pageOneTotals.size(), 1);
    // The page left without rows is still closed with a totals row, and its sums are printed as
    // zeros instead of blanks.
    EXPECT_EQ(lineOf(pdf, pageOneTotals.first()),
              (QStringList{QStringLiteral("Итого"), QStringLiteral("0"), QStringLiteral("Х"),
                           QStringLiteral("0,00"), QStringLiteral("Х"), QStringLiteral("0,00")}));
    EXPECT_TRUE(onPage(pdf, QStringLiteral("Наименование"), 0).isEmpty());
    EXPECT_FALSE(onPage(pdf, QStringLiteral("Наименование"), 1).isEmpty());
}

namespace {

// The long buyer with an INN and KPP of its own city.
Counterparty longBuyer() {
    Counterparty cp = DocumentSamples::longBuyer();
    cp.inn = QStringLiteral("7805123456");
    cp.kpp = QStringLiteral("780501001");
    return cp;
}

// Both readings of the page: the test's own, and the layout self-check's.
void expectNoTextOverText(const QByteArray& pdf) {
    // The two readings find words and rules by different code. The first also fails for a document
    // of more than one page, since textOverText then returns the page count as its entry.
    EXPECT_EQ(textOverText(pdf), QStringList());
    EXPECT_EQ(PDFAudit::overprints(PDFAudit::readText(pdf), PdfPages::strokedLines(pdf).value()),
              QStringList());
}

// Our organisation with a name and an address of 150 characters each: as supplier its requisites shrink
// and wrap inside the supplier's row, between the consignee's rule and its own, whole and uncut; as
// shipper they stand above the head's rule.
TEST_F(Torg12PDFTest, ASupplierWithALongNameAndAddressKeepsThemInItsRows) {
    org.name = QStringLiteral("Общество с ограниченной ответственностью «Торгово-производственная компания "
                              "«Северо-Западный промышленный альянс строительных материалов»»");
    org.legalAddress =
        QStringLiteral("196084, г. Санкт-Петербург, вн. тер. г. муниципальный округ Московская "
                       "застава, ул. Заставская, д. 33, литера Б, пом. 4-Н, офис 12, этаж 3, "
                       "бизнес-центр «Заставский», вход со двора");
    // Guards the input: with a shorter name or address the test would pass without the shrinking
    // and wrapping it is about.
    ASSERT_GE(org.name.size() + org.legalAddress.size(), 300);
    const InvoicePDF::DrawnDocument note = render(simpleInvoice(1), org, cp, st, std::nullopt);
    EXPECT_EQ(note.cut, QList<InvoicePDF::CutText>());
    expectNoTextOverText(note.pdf);
    const PdfReadBack read = readPdf(note.pdf);
    QStringList supplier;
    QStringList shipper;
    for (const PdfWord& word : read.words) {
        const double middle = word.box.center().y();
        // Limits the search to the first page and to the strip between the label on the left and
        // the code boxes on the right.
        if (word.page != 0 || word.box.left() < 111 || word.box.right() > 710)
            continue;
        // Not the consignee's caption under its rule.
        const bool caption =
            std::abs(word.box.top() - 121.7) < 0.3 &&
            QStringLiteral("организация, адрес, телефон, факс, банковские реквизиты").contains(word.text);
        // The centre decides which words belong to the supplier's row, and the two checks inside
        // then require the entire box to stay between the rules, not just its centre.
        if (middle > 122.4 && middle < 148.8 && !caption) {
            supplier << word.text;
            EXPECT_GT(word.box.top(), 122.4) << word.text.toStdString();
            EXPECT_LT(word.box.bottom(), 148.8) << word.text.toStdString();
        }
    }
    for (const PdfWord& word : read.words) {
        // Picks the words at the left edge above the rule at 73.9; it shows that the shipper
        // begins there, while its full text is checked through pageText.
        if (word.page == 0 && word.box.center().y() < 73.9 && word.box.left() < 112)
            shipper << word.text;
    }
    const QString line = orgLine(org);
    // The words are joined in reading order, so equality means that no word was lost, cut or moved
    // when the text was wrapped.
    EXPECT_EQ(supplier.join(u' '), line) << "the supplier's row, whole";
    EXPECT_TRUE(read.pageText(0).contains(line)) << "the shipper, whole";
    EXPECT_FALSE(shipper.isEmpty());
}

// The shipper's requisites stay in their box under the form's caption, standing on the rule at 73.9
// within the width the form code's label leaves: a seller of a 117-character name and the St Petersburg
// address over a ladder of bank names, then one long in every field. They are set smaller as they grow,
// shown whole while the floor holds them, and cut and reported past it.
TEST_F(Torg12PDFTest, TheShipperStaysInItsBoxUnderTheFormsCaption) {
    Organization seller = org;
    seller.name = QStringLiteral("Общество с ограниченной ответственностью «Северо-Западная торгово-"
                                 "промышленная компания «Балтийский торговый альянс»»");
    seller.legalAddress = QStringLiteral("196084, г. Санкт-Петербург, вн. тер. г. муниципальный округ "
                                         "Московская застава, ул. Заставская, д. 33, литера Б, пом. 4-Н");
    // Fixes the length the cases below were chosen for; an edit to the name would shift the point
    // at which the text starts to shrink.
    ASSERT_EQ(seller.name.size(), 117);
    const QString bankWords =
        QStringLiteral("Северо-Западный банк публичного акционерного общества Сбербанк ");
    // Repeats the words often enough and cuts the result to the exact length, possibly in the
    // middle of a word. A length of 0 gives an empty bank name.
    const auto bankOf = [&](int length) {
        return bankWords.repeated(length / bankWords.size() + 1).left(length);
    };
    Organization everyField = seller;
    // Lengthens the fields of the copy through pointers, so `seller` keeps its values for the bank
    // name cases.
    for (QString* field : {&everyField.name, &everyField.legalAddress, &everyField.bankName})
        *field = field->repeated(5);
    everyField.bankAccount = QStringLiteral("40702810955000012345").repeated(5);
    everyField.corrAccount = QStringLiteral("30101810900000000790").repeated(5);
    struct Case {
        QString name;
        Organization seller;
        bool fullSize; // three lines or fewer keep 8 pt
        bool cut;
    };
    QList<Case> cases;
    for (const int length : {0, 60, 90, 120, 130, 160, 200, 300, 500}) {
        Organization withBank = seller;
        withBank.bankName = bankOf(length);
        cases.append({QStringLiteral("a bank name of %1").arg(length), withBank, length <= 60, false});
    }
    cases.append({QStringLiteral("long in every field"), everyField, false, true});
    const QSet<QString> formCaption{
        QStringLiteral("Унифицированная"), QStringLiteral("форма"),      QStringLiteral("№"),
        QStringLiteral("ТОРГ-12"),         QStringLiteral("Утверждена"), QStringLiteral("постановлением"),
        QStringLiteral("Госкомстата"),     QStringLiteral("России"),     QStringLiteral("от"),
        QStringLiteral("25.12.98"),        QStringLiteral("132")};
    // The label ends at 746 and is set at 9 pt, so its left edge follows from its measured width.
    // This edge is the right limit for the shipper's words.
    const double labelLeft = 746 - InvoicePDF::textWidth(QStringLiteral("Форма по ОКУД"), 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString line = orgLine(c.seller);
        const InvoicePDF::DrawnDocument note = render(simpleInvoice(1), c.seller, cp, st, std::nullopt);
        expectNoTextOverText(note.pdf);
        const PdfReadBack read = readPdf(note.pdf);
        QList<PdfWord> shipper;
        for (const PdfWord& word : read.words) {
            if (word.page != 0 || word.box.center().y() > 73.9 || word.box.left() > labelLeft - 3)
                continue;
            // Caption words are dropped only in the caption's own corner, right of 560 and above
            // 42.2. A shipper's word that happens to match one of them elsewhere is still checked.
            if (word.box.left() > 560 && word.box.center().y() < 42.2 && formCaption.contains(word.text))
                continue;
            shipper << word;
        }
        ASSERT_FALSE(shipper.isEmpty());
        double lowest = 0;
        for (const PdfWord& word : shipper) {
            EXPECT_GT(word.box.top(), 42.2 - 0.3) << word.text.toStdString() << " rises into the caption";
            EXPECT_LT(word.box.right(), labelLeft) << word.text.toStdString();
            EXPECT_NEAR(word.box.height(), shipper.first().box.height(), 0.01) << "one size";
            lowest = std::max(lowest, word.box.bottom());
        }
        // However many lines the text takes and whatever its size, its last line must end at
        // 70.96, so extra lines grow upwards from the rule.
        EXPECT_NEAR(lowest, 73.9 - 2.94, 0.3) << "on the rule";
        if (c.fullSize) {
            // The reader's boxes are 1.117 times the font size high, so 8 pt shows as about 8.94.
            // The same factor turns the other sizes expected in these tests into box heights.
            EXPECT_NEAR(shipper.first().box.height(), 1.117 * 8, 0.05);
        }
        // Printed once: Qt PDF reads a text drawn twice over itself twice (poppler keeps one), so the
        // seller's INN stands in the shipper and the supplier only.
        EXPECT_EQ(qtPdfText(note.pdf).count(c.seller.inn + u','), 2);
        // The supplier's row, narrower, may be cut before the shipper's box is.
        QList<InvoicePDF::CutText> shipperCut;
        for (const InvoicePDF::CutText& text : note.cut) {
            if (text.field != QStringLiteral("Поставщик"))
                shipperCut << text;
        }
        if (c.cut) {
            // The report holds the complete requisites line, not the part that was printed or the
            // part that was lost.
            EXPECT_EQ(shipperCut, QList<InvoicePDF::CutText>({{QStringLiteral("Грузоотправитель"), line}}));
            EXPECT_NEAR(shipper.first().box.height(), 1.117 * InvoicePDF::kTextFloor, 0.05) << "at the floor";
        } else {
            EXPECT_EQ(shipperCut, QList<InvoicePDF::CutText>());
            // Lines may break at a hyphen, so the words are compared without the spaces between.
            EXPECT_EQ(textsOf(shipper).join(QString()), QString(line).remove(u' ')) << "whole";
        }
    }
}

// A value cut at its box is reported under the field a window names it by: the header's cells, the
// codes and the goods table's columns with the row.
TEST_F(Torg12PDFTest, ACutValueIsReportedUnderItsField) {
    // One run of 120 digits with no space in it, so there is no place between words where it could
    // be wrapped.
    const QString tooLong = QStringLiteral("1234567890").repeated(12);
    const struct Case {
        const char* name;
        QString Torg12Data::*member; // null: the first line's unit
        QString field;
    } cases[] = {
        {"the document's number", &Torg12Data::number, QStringLiteral("Номер документа")},
        {"the proxy's number", &Torg12Data::proxyNumber, QStringLiteral("По доверенности №")},
        {"the activity code", &Torg12Data::okdp, QStringLiteral("Вид деятельности по ОКДП")},
        {"a goods row's unit", nullptr, QStringLiteral("Единица измерения, строка 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice inv = simpleInvoice(1);
        Torg12Data torg;
        // Writes the long value either into the chosen field of the note's data or into the unit
        // of the first goods line; the rest of the note keeps its short sample values.
        if (c.member)
            torg.*c.member = tooLong;
        else
            inv.lines[0].unit = tooLong;
        const InvoicePDF::DrawnDocument note = render(inv, org, cp, st, torg);
        ASSERT_FALSE(note.pdf.isEmpty());
        // Compares the whole list: the one long value is reported once, in full, and no other
        // field is reported with it.
        EXPECT_EQ(note.cut, QList<InvoicePDF::CutText>({{c.field, tooLong}}));
    }
}

} // namespace

// Long parties, bases and amounts keep every text in its own box: no word over another, no rule
// through a word, nothing cut; and the texts are all there to read.
TEST_F(Torg12PDFTest, LongPartiesBasesAndAmountsStayInTheirBoxes) {
    Counterparty longest = longBuyer();
    longest.name =
        QStringLiteral("Общество с ограниченной ответственностью «Производственно-торговая компания "
                       "«Северо-Западный промышленный и строительный альянс»»");
    longest.address += QStringLiteral(", а/я 15, Россия");
    const struct Case {
        const char* name;
        Counterparty buyer;
        QString basis;
        double amount;
    } cases[] = {
        {"the issue's buyer", longBuyer(), QString(), 1500},
        {"a buyer of about 300 characters", longest, QString(), 1500},
        {"a long basis", DocumentSamples::buyer(),
         QStringLiteral(
             "договор поставки № 17/2025-СЗ от 10.01.2025, спецификация № 3 к нему, заказ покупателя "
             "№ 1184 от 3.03.2025, письмо о поставке и дополнительное соглашение № 2 от 1.03.2025"),
         1500},
        {"7 777 777,77", DocumentSamples::buyer(), QString(), 7777777.77},
        {"8 878 878,78", DocumentSamples::buyer(), QString(), 8878878.78},
        {"99 999 999 999,99", longBuyer(), QString(), 99999999999.99},
        {"999 999 999 999,99", longBuyer(), QString(), 999999999999.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice inv = DocumentSamples::invoice(0, VatRate::Inside20);
        inv.lines << DocumentSamples::line(QStringLiteral("Товар"), 1, c.amount);
        // Stays empty unless the case has a basis of its own, so the other cases print the
        // automatic one.
        std::optional<Torg12Data> torg;
        if (!c.basis.isEmpty()) {
            torg = Torg12Data{};
            torg->basis = c.basis;
        }
        const InvoicePDF::DrawnDocument note = render(inv, org, c.buyer, st, torg);
        EXPECT_EQ(note.cut, QList<InvoicePDF::CutText>());
        const QByteArray& pdf = note.pdf;
        expectNoTextOverText(pdf);
        const PdfReadBack read = readPdf(pdf);
        // The comma that follows the INN in the requisites line is read as part of the same word,
        // so it belongs to the search text.
        EXPECT_EQ(read.find(c.buyer.inn + u',').size(), 2) << "consignee and payer";
        const QString amount = DisplayText::fmtMoney(c.amount);
        // The formatted amount uses no-break spaces between its groups, while pageLines joins
        // words with plain ones, so they are made equal before searching.
        EXPECT_TRUE(pageLines(read, 0).contains(QString(amount).replace(QChar(0x00A0), u' ')))
            << amount.toStdString();
        const QString words = NumberWords::amount(c.amount, intWords(st.currency), fracWords(st.currency), 2);
        EXPECT_TRUE(read.allText().contains(words)) << words.toStdString();
        if (!c.basis.isEmpty()) {
            EXPECT_TRUE(read.allText().contains(c.basis));
        }
        // Each party's value stands on its rule, 2.94 above it, at whatever size it is set.
        for (const double rule : {122.4, 148.8, 174.7}) {
            double lowest = 0;
            for (const PdfWord& word : read.words) {
                if (word.box.center().y() > rule - 25 && word.box.center().y() < rule &&
                    word.box.left() > 112 && word.box.right() < 709)
                    lowest = std::max(lowest, word.box.bottom());
            }
            EXPECT_NEAR(lowest, rule - 2.94, 0.3) << rule;
        }
        // The basis stands on its rule at 192 as its one line at 8 pt does.
        double basisBottom = 0;
        for (const PdfWord& word : read.words) {
            if (word.box.center().y() > 180 && word.box.center().y() < 192 && word.box.left() > 112 &&
                word.box.right() < 709)
                basisBottom = std::max(basisBottom, word.box.bottom());
        }
        // This comes to 182.6 - 1.44 + 9.192 = 190.35, where one line at 8 pt ends. A basis that
        // is shrunk or wrapped must end at the same height.
        EXPECT_NEAR(basisBottom, 182.6 - 0.18 * 8 + 1.149 * 8, 0.3);
    }
}

// What fits as it is keeps its place and size: the table header's two-line caption stays on two
// lines at 7.3 pt, and a consignee of one full line keeps the full width at 8 pt.
TEST_F(Torg12PDFTest, TextsThatFitKeepTheirSizeAndLines) {
    Counterparty wide = cp;
    // Adds to the address until the line is at least 560 wide; the check below makes sure the last
    // addition did not take it to 595, so the line is nearly full but still fits at 8 pt.
    while (InvoicePDF::textWidth(cpLine(wide), 8) < 560)
        wide.address += QStringLiteral(" д. 1");
    ASSERT_LT(InvoicePDF::textWidth(cpLine(wide), 8), 595);
    const PdfReadBack read = rendered(simpleInvoice(1), std::nullopt, wide);
    const PdfWord name = read.first(QStringLiteral("наименование,"));
    const PdfWord article = read.first(QStringLiteral("артикул"));
    // The second word starts below the first one's bottom, give or take a point, so the caption
    // still breaks in two lines as it should.
    EXPECT_GT(article.box.top(), name.box.bottom() - 1) << "the caption's second line";
    EXPECT_NEAR(name.box.height(), 1.117 * 7.3, 0.1);
    EXPECT_EQ(read.find(cp.inn + u',').size(), 2);
    for (const PdfWord& word : read.words) {
        // The band above the rule at 122.4 holds the consignee. Every word there must have the
        // height of 8 pt and stand on the one line, so neither shrinking nor wrapping goes
        // unnoticed.
        if (word.box.center().y() > 100 && word.box.center().y() < 122.4 && word.box.left() > 112 &&
            word.box.right() < 709) {
            EXPECT_NEAR(word.box.height(), 1.117 * 8, 0.1) << word.text.toStdString();
            EXPECT_NEAR(word.box.bottom(), 122.4 - 2.94, 0.3) << word.text.toStdString();
        }
    }
}

// A text too long for its box even at the smallest size keeps what fits, stays within its box and
// is reported as cut.
TEST_F(Torg12PDFTest, ABasisTooLongEvenAtTheFloorIsCutAtItsBoxAndReported) {
    Torg12Data torg;
    torg.basis = QStringLiteral("договор поставки № 17 ").repeated(40);
    const InvoicePDF::DrawnDocument note = render(simpleInvoice(1), org, cp, st, torg);
    // The typed text ends in a space, and the report is expected without it but otherwise
    // complete.
    EXPECT_EQ(note.cut, QList<InvoicePDF::CutText>({{QStringLiteral("Основание"), torg.basis.trimmed()}}));
    const QByteArray& pdf = note.pdf;
    expectNoTextOverText(pdf);
    const PdfReadBack read = readPdf(pdf);
    // The word occurs 40 times in the typed basis. Finding some but fewer than 40 shows that the
    // text was cut and not dropped or printed whole.
    const QList<PdfWord> pieces = read.find(QStringLiteral("поставки"));
    ASSERT_FALSE(pieces.isEmpty());
    EXPECT_LT(pieces.size(), 40);
    for (const PdfWord& word : read.words) {
        if (word.box.center().y() > 178 && word.box.center().y() < 192 && word.box.left() > 111 &&
            word.box.left() < 700) {
            // The box starts at 112.8 and is 595.6 wide, so words must end before 708.9, with half
            // a point allowed for the reader's boxes.
            EXPECT_LT(word.box.right(), 112.8 + 595.6 + 0.5) << word.text.toStdString();
        }
    }
}

// Goods-row cells stay on one line down to their floors: words to 5 pt, figures to 6 pt, where a
// figure still too wide wraps within its row; each is centred in the row.
TEST_F(Torg12PDFTest, GoodsRowCellsShrinkToTheirFloors) {
    Invoice inv = simpleInvoice(0);
    // At a price of 1 the long quantity also fills the amount columns. The quantity and the unit
    // are too wide for their narrow columns at the usual size.
    InvoiceLine line = DocumentSamples::line(QStringLiteral("Изделие"), 123456789.125, 1);
    line.unit = QStringLiteral("комплект 10 шт");
    inv.lines << line;
    const PdfReadBack read = rendered(inv);
    const PdfWord name = read.first(QStringLiteral("Изделие"));
    const QList<PdfWord> row = rowOf(read, name);
    // Searches the words of this one row, so equal texts in the header or in the totals rows do
    // not get in.
    const auto inColumn = [&](int column) {
        QList<PdfWord> words;
        for (const PdfWord& word : row) {
            if (insideColumn(word, column))
                words << word;
        }
        return words;
    };
    const QList<PdfWord> unit = inColumn(4);
    ASSERT_EQ(textsOf(unit), (QStringList{"комплект", "10", "шт"}));
    for (const PdfWord& word : unit) {
        EXPECT_NEAR(word.box.center().y(), unit[0].box.center().y(), 0.01) << "one line";
        // A 6 pt figure has a box about 6.7 high, so anything under 6.6 shows that the unit went
        // below that size to stay on one line.
        EXPECT_LT(word.box.height(), 1.117 * 6 - 0.1) << "set below the figures' floor";
        // The name's box starts 2 points below the row's top, and 9.6 is half of the 19.2 row
        // height, so this sum is the middle of the row.
        EXPECT_NEAR(word.box.center().y(), name.box.top() - 2 + 9.6, 1.0) << "centred in the row";
    }
    const QList<PdfWord> quantity = inColumn(10);
    ASSERT_FALSE(quantity.isEmpty());
    // The quantity may be read as several words, from its digit groups or from wrapping, and each
    // of them must stand at exactly the 6 pt floor.
    for (const PdfWord& word : quantity)
        EXPECT_NEAR(word.box.height(), 1.117 * 6, 0.05) << word.text.toStdString();
}
