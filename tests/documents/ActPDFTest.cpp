/*
 * Checks the reconciliation act from the events taken out of invoices to the words and ruled lines
 * on the finished pages. Most tests build invoices with the helpers below and call read, which
 * renders them with the fixture's org, cp and settings, keeps the bytes for pdf() and returns the
 * words with their boxes. Changes to those fields must therefore come before read, and pdf() holds
 * a document only after it. Boxes are in points with y growing down the page; mm() converts the
 * layout's millimetres.
 */
#include "documents/ActPDF.h"
#include "documents/DocumentSamples.h"
#include "documents/DrawingKit.h"
#include "documents/PDFAudit.h"
#include "documents/PdfPages.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "model/DisplayText.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using InvoicePDF::mm;
using InvoicePDF::textHeight;

namespace {

// Noon by default keeps a date clear of midnight. Tests of the period's edges pass the hour
// themselves.
QDateTime moscow(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/Moscow"));
}

// An order number and an order date are independent of each other: either may be missing, and the
// text of the payment's row changes accordingly.
Payment payment(double amount, const QDateTime& date, const QString& order = {},
                std::optional<QDateTime> orderDate = std::nullopt) {
    Payment p;
    p.amount = amount;
    p.date = date.toUTC();
    p.orderNumber = order;
    p.orderDate = orderDate;
    return p;
}

// Googletest builds a new fixture object for each test, so a test may change org, cp and settings
// without affecting the others.
class ActPDFTest : public ::testing::Test {
protected:
    Organization org = DocumentSamples::company();
    Counterparty cp = DocumentSamples::buyer();
    AppSettings settings;

    // A sent invoice of one line worth `total`, shipped on `shipped` when given.
    Invoice invoice(const QString& number, double total, std::optional<QDateTime> shipped,
                    QList<Payment> payments = {}) {
        Invoice inv;
        inv.number = number;
        // The invoice's date is fixed and apart from `shipped`, so a shipment row dated otherwise
        // must have taken its date from the TORG-12 data.
        inv.date = moscow(2025, 3, 1);
        inv.counterpartyId = cp.id;
        // Drafts are left out of the act, so the helper's invoices have to be sent ones.
        inv.status = InvoiceStatus::Sent;
        inv.lines = {DocumentSamples::line(QStringLiteral("Товар"), 1, total)};
        // Without TORG-12 data the invoice gives no shipment row; its payments still count.
        if (shipped) {
            Torg12Data torg;
            torg.number = QStringLiteral("Т-") + number;
            torg.date = shipped->toUTC();
            inv.torg12 = torg;
        }
        if (!payments.isEmpty())
            inv.payments = payments;
        return inv;
    }

    // Both ends of the default period are midnights, yet the last day belongs to it whole: a
    // payment at 23:00 on 31 March is shown, a shipment at 00:00 on 1 April is not. Each call
    // replaces the bytes that pdf() returns.
    PdfReadBack read(const QList<Invoice>& invoices, const QDateTime& from = moscow(2025, 3, 1, 0),
                     const QDateTime& to = moscow(2025, 3, 31, 0), const QImage& stamp = {},
                     const QImage& signature = {}) {
        m_pdf = ActPDF::render(org, cp, from, to, invoices, settings, stamp, signature).pdf;
        return readPdf(m_pdf);
    }
    const QByteArray& pdf() const { return m_pdf; }

private:
    QByteArray m_pdf;
};

TEST_F(ActPDFTest, GatheringFollowsStatusTorgDataAndPaymentTexts) {
    // A draft is dropped together with its payment, even though it has shipment data as well.
    Invoice draft = invoice("1", 500, moscow(2025, 3, 2), {payment(500, moscow(2025, 3, 3))});
    draft.status = InvoiceStatus::Draft;
    Invoice prepaid =
        invoice("2", 300, std::nullopt,
                {payment(100, moscow(2025, 3, 4), "77", moscow(2025, 3, 5)),
                 payment(50, moscow(2025, 3, 6), {}, moscow(2025, 3, 5)), payment(25, moscow(2025, 3, 7))});
    Invoice undated = invoice("12", 700, moscow(2025, 3, 8));
    // Shipment data without a date or a number still means a shipment: the row takes both from the
    // invoice, giving «ТОРГ-12 № 12» on 1 March.
    undated.torg12->date.reset();
    undated.torg12->number.clear();
    Invoice other = invoice("3", 900, moscow(2025, 3, 9));
    other.counterpartyId = QUuid::createUuid();
    Invoice none = invoice("4", 900, moscow(2025, 3, 9));
    none.counterpartyId.reset();

    // Three payments of the prepaid invoice and one shipment make four events. The draft, the
    // invoice of another counterparty and the one with no counterparty give none.
    const QList<ActPDF::Event> events = ActPDF::gatherEvents(cp, {draft, prepaid, undated, other, none});
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].doc, "Оплата, ПП № 77 от 05.03.2025");
    EXPECT_EQ(events[0].credit, 100);
    // The event is dated by the payment, 4 March; the order's date, 5 March, appears only in the
    // text.
    EXPECT_EQ(events[0].date, moscow(2025, 3, 4));
    EXPECT_EQ(events[1].doc, "Оплата от 05.03.2025");
    EXPECT_EQ(events[2].doc, "Оплата");
    EXPECT_EQ(events[3].doc, "ТОРГ-12 № 12 (счёт № 12)");
    // The event of 1 March stands after those of 4 to 7 March: gatherEvents returns events invoice
    // by invoice and does not sort them by date.
    EXPECT_EQ(events[3].date, undated.date);
    EXPECT_EQ(events[3].debit, 700);
    EXPECT_EQ(events[3].credit, 0);
}

TEST_F(ActPDFTest, PeriodRowsOpeningBalanceAndClosingLine) {
    // The running balance starts at 1000 - 400 = 600 from February, rises to 600 + 2000 = 2600
    // with the shipment and falls to 2600 - 500 = 2100 with the payment. Turnovers count the
    // period only: 2000 and 500.
    const QList<Invoice> invoices{
        invoice("10", 1000, moscow(2025, 2, 20), {payment(400, moscow(2025, 2, 25))}), // before: +600
        invoice("11", 2000, moscow(2025, 3, 1, 0), {payment(500, moscow(2025, 3, 31, 23))}),
        invoice("12", 3000, moscow(2025, 4, 1, 0)), // at the end's midnight: not shown
    };
    const PdfReadBack back = read(invoices);
    ASSERT_EQ(back.pageCount(), 1);
    const QString text = back.allText();
    for (const char* phrase : {
             "ООО «Тест» ИНН 7712345678 / КПП 770101001 АКТ сверки взаимных расчётов",
             "за период с 01.03.2025 по 31.03.2025",
             "между ООО «Тест» (ИНН 7712345678) и ООО «Ромашка» (ИНН 7701234567)",
             "Сальдо на начало периода 01.03.2025 — — 600,00",
             "1 ТОРГ-12 № Т-11 (счёт № 11) 01.03.2025 2 000,00 — 2 600,00",
             "2 Оплата 31.03.2025 — 500,00 2 100,00",
             "Сальдо на начало периода: 600,00 ₽ · Оборот по дебету "
             "(отгружено): "
             "2 "
             "000,00 "
             "₽ "
             "· "
             "Оборот "
             "по "
             "кредиту (оплачено): 500,00 ₽",
             "Сальдо на конец периода — задолженность со стороны покупателя ООО «Ромашка»: 2 100,00 "
             "₽",
             "Документ составлен в двух экземплярах — по одному для каждой стороны.",
             "Генеральный директор",
         }) {
        EXPECT_TRUE(text.contains(QString(phrase))) << phrase << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains("Т-12"));
    EXPECT_EQ(back.find("сформирован").size(), 1);
    // Geometry: the organisation at 15 mm, the table 9 mm under the parties line.
    EXPECT_NEAR(back.first("«Тест»").box.top(), mm(15), 1.5);
    EXPECT_NEAR(back.first("АКТ").box.top(), mm(29.5), 1.5);
    EXPECT_NEAR(back.first("Документ").box.top(), mm(29.5 + 6.5 + 7 + 9 + 1.9), 1.5);
    // Cell text keeps 2 points from the column's edge: here from the left edge of the document
    // column, in the next check from the right edge of the table, where the amounts are aligned.
    EXPECT_NEAR(back.first("Документ").box.left(), mm(28) + 2, 1.0);
    EXPECT_NEAR(back.first("600,00").box.right(), mm(190) - 2, 1.0);
}

TEST_F(ActPDFTest, AmountsThatMoveTheBalanceAreNeverHidden) {
    // A payment lowers the balance, so a negative one raises it: -50 - (-30) = -20. A dash stands
    // for a zero figure only, and a zero payment keeps its row with a dash in both columns. In the
    // closing line the minus turns into the name of the debtor, the seller, and the amount is
    // printed without a sign.
    const QList<Invoice> invoices{
        invoice("20", -50, moscow(2025, 3, 2),
                {payment(-30, moscow(2025, 3, 3)), payment(0, moscow(2025, 3, 4))}),
    };
    const QString text = read(invoices).allText();
    EXPECT_TRUE(text.contains("1 ТОРГ-12 № Т-20 (счёт № 20) 02.03.2025 -50,00 — -50,00"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("2 Оплата 03.03.2025 — -30,00 -20,00"));
    EXPECT_TRUE(text.contains("3 Оплата 04.03.2025 — — -20,00"));
    EXPECT_TRUE(text.contains("Сальдо на конец периода — задолженность со стороны продавца ООО «Тест»: "
                              "20,00 ₽"));
}

TEST_F(ActPDFTest, DebtorIsNamedOnlyBeyondHalfAKopeck) {
    struct Case {
        double balance;
        const char* closing;
    };
    // The limit lies at half a kopeck, where the printed amount changes: 0.004 rounds to 0,00 and
    // names nobody, 0.006 rounds to 0,01 and must name the side that owes it.
    const Case cases[] = {
        {0.004, "Сальдо на конец периода: 0,00 ₽"},
        {0.006, "Сальдо на конец периода — задолженность со стороны покупателя ООО «Ромашка»: 0,01 "
                "₽"},
        {-0.006, "Сальдо на конец периода — задолженность со стороны продавца ООО «Тест»: 0,01 "
                 "₽"},
        {0, "Сальдо на конец периода: 0,00 ₽"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        // A payment of the opposite sign is the simplest way to a given balance: paying -0.006
        // leaves +0.006 owed by the buyer. It is dated before the period, so it reaches the
        // closing line through the opening balance.
        Invoice inv = invoice("30", 0, std::nullopt, {payment(-c.balance, moscow(2025, 2, 1))});
        EXPECT_TRUE(read({inv}).allText().contains(QString(c.closing)))
            << read({inv}).allText().toStdString();
    }
}

TEST_F(ActPDFTest, SameTimestampsKeepTheirGatheringOrder) {
    const QDateTime at = moscow(2025, 3, 10);
    // Invoice 41 is listed first but dated last, so the rows must be sorted by date. The three
    // events of 10 March have equal times and must keep their order: shipment 42, its payment,
    // shipment 43. A sort that is not stable could print the payment before its shipment.
    const QList<Invoice> invoices{
        invoice("41", 100, moscow(2025, 3, 12)),
        invoice("42", 200, at, {payment(200, at, "5")}),
        invoice("43", 300, at),
    };
    const QString text = read(invoices).allText();
    const qsizetype shipment42 = text.indexOf("Т-42");
    const qsizetype payment42 = text.indexOf("ПП № 5");
    const qsizetype shipment43 = text.indexOf("Т-43");
    const qsizetype shipment41 = text.indexOf("Т-41");
    EXPECT_LT(shipment42, payment42);
    EXPECT_LT(payment42, shipment43);
    EXPECT_LT(shipment43, shipment41);
}

TEST_F(ActPDFTest, OrganisationWithoutRequisitesAndCounterpartyWithoutInn) {
    org.inn.clear();
    org.kpp.clear();
    cp.inn.clear();
    const PdfReadBack back = read({});
    // With neither INN nor KPP the requisites line takes no room, and the title moves up from 29.5
    // mm to 25 mm.
    EXPECT_NEAR(back.first("АКТ").box.top(), mm(25), 1.5);
    // The brackets stay when there is no INN to put in them.
    EXPECT_TRUE(back.allText().contains("между ООО «Тест» () и ООО «Ромашка» ()"));
    EXPECT_TRUE(back.allText().contains("Сальдо на конец периода: 0,00 ₽"));
}

TEST_F(ActPDFTest, ManyRowsBreakPagesAndOnlyTheLastPageHasTheFooter) {
    QList<Invoice> invoices;
    // The remainder keeps the days within 1 to 28 March, so all 200 rows fall inside the period.
    for (int i = 0; i < 200; ++i)
        invoices << invoice(QString::number(1000 + i), 10, moscow(2025, 3, 1 + i % 28));
    const PdfReadBack back = read(invoices);
    ASSERT_GE(back.pageCount(), 3);
    EXPECT_EQ(mediaBoxes(pdf()).size(), back.pageCount());
    const QList<PdfWord> footers = back.find("сформирован");
    ASSERT_EQ(footers.size(), 1);
    // Pages are numbered from 0 in the words read back.
    EXPECT_EQ(footers[0].page, back.pageCount() - 1);
    const QList<PdfWord> headers = back.find("Кредит");
    ASSERT_EQ(headers.size(), back.pageCount());
    // The table header is repeated on every page. On a later page the table starts at 15 mm, and
    // its header text lies the usual 1.9 mm lower.
    EXPECT_NEAR(headers[1].box.top(), mm(16.9), 1.5);
    for (const PdfWord& word : back.words) {
        if (word.text.startsWith("ТОРГ")) {
            // The row's bottom edge is worked out from its text: up by the 1.5 mm inset to the top
            // of the row, then down by the row height of 6.5 mm. It must not reach into the 80 mm
            // kept free at the foot of the page.
            EXPECT_LT(word.box.top() - mm(1.5) + mm(6.5), InvoicePDF::kA4Height - mm(80) + 0.01);
        }
    }
    // Numbering runs on across pages; the last row is 200.
    EXPECT_TRUE(back.pageText(back.pageCount() - 1).contains("200 ТОРГ-12"));
    EXPECT_TRUE(back.allText().contains("Оборот по дебету (отгружено): 2 000,00 ₽"));
}

TEST_F(ActPDFTest, StampAndSignatureFollowOnlyTheSettings) {
    const QImage image = DocumentSamples::solidImage(20, 20, Qt::blue);
    // The words are of no interest here; the call only fills pdf(). Both images are passed in both
    // runs, so the settings alone make the difference.
    read({}, moscow(2025, 3, 1, 0), moscow(2025, 3, 31, 0), image, image);
    // The streams are searched inflated, because the drawing commands cannot be found as text
    // while compressed.
    EXPECT_EQ(inflatedStreams(pdf()).count("/BM /Multiply") > 0, true);
    settings.stamp.enabled = false;
    settings.signature.enabled = false;
    read({}, moscow(2025, 3, 1, 0), moscow(2025, 3, 31, 0), image, image);
    EXPECT_FALSE(inflatedStreams(pdf()).contains("/Subtype /Image"));
}

TEST_F(ActPDFTest, TengeSign) {
    settings.currency = Currency::Kzt;
    EXPECT_TRUE(read({}).allText().contains("Сальдо на конец периода: 0,00 ₸"));
}

} // namespace

namespace {

// Long «Документ» texts grow their rows and push the rows after them down; figures of twelve digits
// stay on one line in their cells. Nothing is printed over anything else.
TEST_F(ActPDFTest, LongDocumentsAndTwelveDigitAmountsStayInTheirCells) {
    // Long enough to wrap in the 52 mm document column. Its last word, «оплата» in small letters,
    // serves the tests as a mark of the row's last line.
    const QString longOrder = QStringLiteral("12345-Д/2025 по договору поставки № 17/2025-СЗ, счёт 42, "
                                             "спецификация 3, без НДС, частичная оплата");
    const struct Case {
        const char* name;
        double total;
        QString order;
    } cases[] = {
        {"a long payment order", 1500, longOrder},
        {"999 999 999 999,99", 999999999999.99, QStringLiteral("7")},
        {"both", 999999999999.99, longOrder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorted by date these give four numbered rows: shipment 12, shipment 11, the payment with
        // the full order text and date, and a payment of one kopeck.
        const QList<Invoice> invoices{
            invoice("11", c.total, moscow(2025, 3, 2),
                    {payment(c.total, moscow(2025, 3, 3), c.order, moscow(2025, 3, 3)),
                     payment(0.01, moscow(2025, 3, 4), c.order)}),
            invoice("12", c.total, moscow(2025, 3, 1)),
        };
        const PdfReadBack back = read(invoices);
        EXPECT_EQ(textOverText(pdf()), QStringList());
        // fmtMoney separates the thousands with no-break spaces, while the text read back has
        // ordinary ones.
        const QString amount = DisplayText::fmtMoney(c.total).replace(QChar(0x00A0), u' ');
        // Three is the least: the amount stands in the debit of both shipments and in the credit
        // of the payment. An amount broken over two lines would not be found in one piece.
        EXPECT_GE(back.pageText(0).count(amount), 3) << back.pageText(0).toStdString();
        EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("Оплата, ПП № ") + c.order +
                                              QStringLiteral(" от 03.03.2025")))
            << "the whole document";
        if (c.order == longOrder) {
            // Wrapped at its own size: its first and last words lie on different lines.
            EXPECT_GT(back.first(QStringLiteral("оплата")).box.top(),
                      back.first(QStringLiteral("Оплата,")).box.bottom());
        }
        // The rows follow one another, the last one tall too, and the totals come after them: each
        // number sits below the one before.
        double above = 0;
        for (const char* number : {"1", "2", "3", "4"}) {
            // The number's own cell, not a digit of a document.
            const QList<PdfWord> found = back.find(QString::fromLatin1(number));
            // The number column runs from 18 to 28 mm, so a word that ends before 28 mm cannot
            // belong to a document or an amount.
            const auto cell = std::find_if(found.begin(), found.end(),
                                           [](const PdfWord& w) { return w.box.right() < mm(18 + 10); });
            ASSERT_NE(cell, found.end()) << number;
            const PdfWord word = *cell;
            EXPECT_GT(word.box.top(), above) << number;
            above = word.box.bottom();
        }
    }
}

// A row too tall for the room left above the signatures starts the next page, whatever the rows
// above it; rows after a tall one start below it.
TEST_F(ActPDFTest, TallRowsMoveWholeToTheNextPageAndPushTheRowsAfterThem) {
    const QString longOrder = QStringLiteral("12345-Д/2025 по договору поставки № 17/2025-СЗ, счёт 42, "
                                             "спецификация 3, без НДС, частичная оплата");
    const double limit = InvoicePDF::kA4Height - mm(80);
    // Each added short row pushes the tall one 6.5 mm further down, so the ladder tries it with
    // room to spare, close to the limit and past it, where it has to move to the next page.
    for (int shortRows = 14; shortRows <= 30; ++shortRows) {
        SCOPED_TRACE(shortRows);
        QList<Payment> payments;
        for (int i = 0; i < shortRows; ++i)
            payments << payment(1, moscow(2025, 3, 2));
        payments << payment(1, moscow(2025, 3, 3), longOrder) << payment(1, moscow(2025, 3, 4));
        const PdfReadBack back = read({invoice("11", 5000, std::nullopt, payments)});
        const PdfWord tall = back.first(QStringLiteral("оплата"));
        ASSERT_GE(tall.page, 0);
        EXPECT_LT(tall.box.bottom(), limit);
        // The short row after the tall one: its date below the tall row's last line.
        for (const PdfWord& date : back.find(QStringLiteral("04.03.2025"))) {
            // When the tall row is the last on its page, the row after it opens the next one, and
            // the two heights cannot be compared.
            if (date.page == tall.page) {
                EXPECT_GT(date.box.top(), tall.box.bottom());
            }
        }
    }
}

// The parties' line keeps above the table's header over a ladder of name lengths, both INNs always
// shown: set smaller as it grows, whole while the floor holds it, and past that the longest name
// shortened, cut and reported under its field. A long organisation name keeps above the requisites.
TEST_F(ActPDFTest, ThePartiesLineStaysAboveTheTableWithBothInns) {
    cp.inn = QStringLiteral("7800001000");
    const QString cpWords = QStringLiteral("Общество с ограниченной ответственностью «Северо-Западная "
                                           "торгово-промышленная компания «Балтийский альянс» ");
    // Integer division rounds down, so one more copy is added before cutting: a length of 20
    // divides to 0 copies but still needs one. Trimming may leave the name a character short when
    // the cut falls on a space.
    const auto named = [](const QString& words, int length) {
        return words.repeated(length / words.size() + 1).left(length).trimmed();
    };
    struct Case {
        int orgLength; // 0: the sample's own name
        int cpLength;
        bool cpCut;
        bool orgCut;
    };
    // The ladder shows where shrinking ends: a counterparty name of 400 characters still fits
    // whole beside the short organisation name, one of 1000 is cut. In the last case both names
    // are too long and both are cut.
    const Case cases[] = {
        {0, 20, false, false},    {0, 100, false, false},   {0, 200, false, false},   {0, 250, false, false},
        {0, 300, false, false},   {0, 400, false, false},   {0, 1000, true, false},   {0, 3000, true, false},
        {150, 300, false, false}, {300, 150, false, false}, {1500, 1500, true, true},
    };
    const double headerTop = mm(29.5 + 6.5 + 7 + 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("organisation %1, counterparty %2")
                         .arg(c.orgLength)
                         .arg(c.cpLength)
                         .toStdString());
        // The company is built anew in each round, or the long name of one case would carry over
        // into the next.
        org = DocumentSamples::company();
        if (c.orgLength > 0)
            org.name = named(QStringLiteral("ООО «Торговый дом «Невский простор» и компания "), c.orgLength);
        cp.name = named(cpWords, c.cpLength);
        // Rendered directly instead of through read, because the list of cut texts is needed
        // besides the PDF. No invoices are required: the parties line is printed for an empty act
        // too.
        const InvoicePDF::DrawnDocument act =
            ActPDF::render(org, cp, moscow(2025, 3, 1, 0), moscow(2025, 3, 31, 0), {}, settings);
        EXPECT_EQ(textOverText(act.pdf), QStringList());
        EXPECT_EQ(PDFAudit::overprints(PDFAudit::readText(act.pdf), PdfPages::strokedLines(act.pdf).value()),
                  QStringList());
        QList<InvoicePDF::CutText> cut;
        // Cut in the heading and among the parties.
        if (c.orgCut)
            cut << InvoicePDF::CutText{QStringLiteral("Организация"), org.name}
                << InvoicePDF::CutText{QStringLiteral("Организация"), org.name};
        if (c.cpCut)
            cut.append({QStringLiteral("Контрагент"), cp.name});
        // The lists are compared in order, so the organisation's entries have to come before the
        // counterparty's, each with the full name and not the shortened one.
        EXPECT_EQ(act.cut, cut);
        const PdfReadBack back = readPdf(act.pdf);
        const PdfWord period = back.first(QStringLiteral("период"));
        ASSERT_EQ(period.page, 0);
        // The parties' words: below the period line, above the table's header.
        QStringList parties;
        QList<double> lineTops;
        for (const PdfWord& word : back.words) {
            // The lower bound reaches 1.9 mm into the header on purpose. A parties word that slid
            // over the table's top edge is still collected and fails the check below, while the
            // header's own text has its middle lower and stays out.
            if (word.page == 0 && word.box.top() > period.box.bottom() &&
                word.box.center().y() < headerTop + mm(1.9)) {
                EXPECT_LT(word.box.bottom(), headerTop - 0.5)
                    << word.text.toStdString() << " under the header";
                parties << word.text;
                // Words whose tops differ by less than a point count as one line, so lineTops ends
                // up with one entry per line.
                if (std::none_of(lineTops.begin(), lineTops.end(),
                                 [&](double top) { return std::abs(top - word.box.top()) < 1; }))
                    lineTops << word.box.top();
            }
        }
        // A shortened name still takes every line the box holds at the smallest size.
        if (c.cpCut || c.orgCut) {
            EXPECT_EQ(lineTops.size(), 4);
        }
        ASSERT_GE(parties.size(), 4);
        // Both INNs whole, each in its brackets, wherever the names are shortened.
        EXPECT_TRUE(parties.contains(org.inn + QStringLiteral(")"))) << parties.join(u' ').toStdString();
        // The closing bracket follows the INN without a space, so both are read back as one word.
        // Being the last word of the line, it shows that the counterparty's INN was not pushed off
        // the end.
        EXPECT_EQ(parties.last(), cp.inn + QStringLiteral(")"));
        EXPECT_EQ(parties.first(), QStringLiteral("между"));
        const QString line = QStringLiteral("между ") + org.name + QStringLiteral(" (ИНН ") + org.inn +
                             QStringLiteral(") и ") + cp.name + QStringLiteral(" (ИНН ") + cp.inn +
                             QStringLiteral(")");
        // Lines may break at a hyphen, so the words are compared without the spaces between.
        const QString shown = parties.join(QString());
        if (c.cpCut || c.orgCut) {
            EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
            // The counterparty's name loses its end, not its beginning: the ellipsis stands right
            // before the bracket with the INN.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…(ИНН") + cp.inn + QStringLiteral(")")))
                << shown.toStdString();
        } else {
            EXPECT_EQ(shown, QString(line).remove(u' '));
        }
        if (c.orgLength == 0) {
            // A name that fits keeps its 13 pt bold.
            const PdfWord name = back.first(QStringLiteral("«Тест»"));
            EXPECT_NEAR(name.box.width(), InvoicePDF::textWidth(QStringLiteral("«Тест»"), 13, true), 0.5);
            // The box of a word is 1.117 times the font size high, about 14.5 points at 13 pt. The
            // next block uses the same ratio to tell the font size from the height.
            EXPECT_NEAR(name.box.height(), 1.117 * 13, 0.1);
        }
        if (c.orgLength == 150) {
            // A longer one wraps onto its second line before it is set much smaller.
            const PdfWord requisites = back.first(QStringLiteral("ИНН"));
            QList<double> tops;
            for (const PdfWord& word : back.words) {
                // The first «ИНН» on the page belongs to the requisites line, so words that end
                // above its middle are those of the organisation's name.
                if (word.page == 0 && word.box.bottom() < requisites.box.center().y()) {
                    EXPECT_GT(word.box.height(), 1.117 * 7) << word.text.toStdString();
                    if (std::none_of(tops.begin(), tops.end(),
                                     [&](double top) { return std::abs(top - word.box.top()) < 1; }))
                        tops << word.box.top();
                }
            }
            // At 150 characters the name takes exactly two lines, and by the height check above it
            // is still set larger than 7 pt.
            EXPECT_EQ(tops.size(), 2);
        }
        if (c.orgLength > 0) {
            // The name above the requisites line, whole unless reported.
            const PdfWord requisites = back.first(QStringLiteral("ИНН"));
            for (const PdfWord& word : back.words) {
                if (word.page == 0 && word.box.bottom() < requisites.box.center().y()) {
                    EXPECT_LT(word.box.bottom(), requisites.box.top() + 0.5) << word.text.toStdString();
                }
            }
        }
    }
}

// The column rules of every row run its whole height, a grown row's too: each stretch between two
// rules across the table is closed at every column edge.
TEST_F(ActPDFTest, TheColumnRulesOfAGrownRowRunItsWholeHeight) {
    const QString longOrder = QStringLiteral("12345-Д/2025 по договору поставки № 17/2025-СЗ, счёт 42, "
                                             "спецификация 3, без НДС, частичная оплата");
    read({invoice(
        "11", 5000, moscow(2025, 3, 2),
        {payment(1, moscow(2025, 3, 3), longOrder, moscow(2025, 3, 3)), payment(2, moscow(2025, 3, 4))})});
    const QList<QLineF> rules = PdfPages::strokedLines(pdf()).value().value(0);
    const double left = mm(18);
    const double right = mm(190);
    QList<double> across;
    QList<QLineF> upright;
    // Sorts the strokes of the first page: a level line that spans the table from 18 to 190 mm is
    // a row border, an upright one a column rule. Shorter level lines are ignored.
    for (const QLineF& rule : rules) {
        if (std::abs(rule.dy()) < 0.01 && std::min(rule.x1(), rule.x2()) < left + 0.1 &&
            std::max(rule.x1(), rule.x2()) > right - 0.1) {
            // A border shared by two rows may be stroked twice; without this check it would count
            // as a row of no height.
            if (across.isEmpty() || std::none_of(across.begin(), across.end(),
                                                 [&](double y) { return std::abs(y - rule.y1()) < 0.01; }))
                across << rule.y1();
        } else if (std::abs(rule.dx()) < 0.01) {
            upright << rule;
        }
    }
    std::sort(across.begin(), across.end());
    // The opening row, the shipment, the grown payment and the last one.
    ASSERT_EQ(across.size(), 5) << "four rows";
    // The borders are sorted down the page, so the third stretch is the third row, after the
    // opening balance and the shipment: the payment with the long order.
    const double grown = across[3] - across[2];
    EXPECT_GT(grown, mm(6.5) + 5) << "the payment of the long order grew";
    for (qsizetype row = 0; row + 1 < across.size(); ++row) {
        const double top = across[row];
        const double bottom = across[row + 1];
        // The edges of the six columns, 18 to 28 mm for the number and 28 to 80 mm for the
        // document, then date and amounts up to 190 mm.
        for (const double edge : {18.0, 28.0, 80.0, 104.0, 132.0, 160.0, 190.0}) {
            SCOPED_TRACE(QStringLiteral("row %1, edge at %2 mm").arg(row).arg(edge).toStdString());
            // One single stroke has to cover the row from border to border. A rule drawn only to
            // the usual 6.5 mm of a short row would fail in the grown one.
            EXPECT_TRUE(std::any_of(upright.begin(), upright.end(), [&](const QLineF& rule) {
                return std::abs(rule.x1() - mm(edge)) < 0.01 &&
                       std::min(rule.y1(), rule.y2()) <= top + 0.01 &&
                       std::max(rule.y1(), rule.y2()) >= bottom - 0.01;
            }));
        }
    }
}

// The document's text wraps inside its column, and its row grows to hold every line, for texts just
// short of a line break, at it and just past it.
TEST_F(ActPDFTest, AGrownRowHoldsEveryLineOfItsDocumentInsideItsColumn) {
    const double columnLeft = mm(18 + 10);
    const double columnRight = columnLeft + mm(52);
    // The text has 2 points of padding on each side, so it wraps at 4 points less than the column.
    const double width = mm(52) - 4;
    const QString words = QStringLiteral("по договору поставки № 17/2025-СЗ от 10.01.2025, спецификация 3, "
                                         "счёт 42, частичная оплата, без НДС, за товары партии 12");
    // Order texts whose document takes one line more than with a character less: each break, and
    // the texts on either side of it.
    QList<QString> orders;
    const auto documentOf = [](const QString& order) {
        return QStringLiteral("Оплата, ПП № ") + order + QStringLiteral(" от 03.03.2025");
    };
    // Starts at 2 so that the shorter text still has a character. Where the cut falls on a space,
    // trimming makes both texts equal and no break is recorded.
    for (qsizetype n = 2; n <= words.size(); ++n) {
        const QString order = words.left(n).trimmed();
        const QString shorter = words.left(n - 1).trimmed();
        // The measured height stays the same within a line and jumps by a line's height at a
        // break; the 1 point only absorbs rounding. The measuring picks the texts, and the checks
        // below look at the drawn page.
        if (textHeight(documentOf(order), 8.5, width) > textHeight(documentOf(shorter), 8.5, width) + 1)
            orders << shorter << order << words.left(n + 1).trimmed();
    }
    // Each break adds three texts: one before it, one at it and one past it.
    ASSERT_GE(orders.size(), 6) << "two breaks at least";
    for (const QString& order : orders) {
        SCOPED_TRACE(order.toStdString());
        // The second payment is a plain row. Its date marks where the collected words end, and its
        // top border is the rule to be found below the grown row.
        const PdfReadBack back = read({invoice(
            "11", 5000, std::nullopt,
            {payment(1, moscow(2025, 3, 3), order, moscow(2025, 3, 3)), payment(2, moscow(2025, 3, 4))})});
        const QString document = documentOf(order);
        EXPECT_EQ(PDFAudit::overprints(PDFAudit::readText(pdf()), PdfPages::strokedLines(pdf()).value()),
                  QStringList());
        // The column's words down the page, each inside the column; the document among them, whole.
        const double tableTop = back.first(QStringLiteral("Документ")).box.bottom();
        const double lastRow = back.first(QStringLiteral("04.03.2025")).box.bottom();
        QList<PdfWord> column;
        for (const PdfWord& word : back.words) {
            const QPointF middle = word.box.center();
            if (word.page == 0 && middle.x() > columnLeft && middle.x() < columnRight &&
                middle.y() > tableTop && middle.y() < lastRow + 2) {
                EXPECT_GE(word.box.left(), columnLeft) << word.text.toStdString();
                EXPECT_LE(word.box.right(), columnRight) << word.text.toStdString();
                column << word;
            }
        }
        // Puts the words into reading order, down the page and then from left to right. Tops
        // within a point of each other are one line.
        std::stable_sort(column.begin(), column.end(), [](const PdfWord& a, const PdfWord& b) {
            return a.box.top() < b.box.top() - 1 ||
                   (std::abs(a.box.top() - b.box.top()) <= 1 && a.box.left() < b.box.left());
        });
        const qsizetype count = document.split(u' ', Qt::SkipEmptyParts).size();
        double top = 0;
        double bottom = 0;
        // Slides a window as long as the document over the column's words, because the
        // shipmentless act still has its opening row above and the next payment below. Only a
        // window that reads exactly as the document sets top and bottom; if a word is missing or
        // outside the column, bottom stays 0 and the assertion after the loop fails.
        for (qsizetype first = 0; first + count <= column.size(); ++first) {
            QStringList texts;
            for (qsizetype k = first; k < first + count; ++k)
                texts << column[k].text;
            if (texts.join(u' ') != document)
                continue;
            top = column[first].box.top();
            for (qsizetype k = first; k < first + count; ++k)
                bottom = std::max(bottom, column[k].box.bottom());
        }
        ASSERT_GT(bottom, 0) << "every line of the document, in its column";
        ASSERT_LT(top, bottom);
        double ruleBelow = 1e9;
        for (const QLineF& rule : PdfPages::strokedLines(pdf()).value().value(0)) {
            // Takes every level line that touches the column, not just full borders, since any of
            // them could cut through the text.
            if (std::abs(rule.dy()) < 0.01 && std::min(rule.x1(), rule.x2()) < columnRight &&
                std::max(rule.x1(), rule.x2()) > columnLeft) {
                EXPECT_FALSE(rule.y1() > top && rule.y1() < bottom) << "a rule at " << rule.y1();
                // A point of tolerance lets a border right at the last line count as below it; the
                // nearest such line is kept.
                if (rule.y1() >= bottom - 1)
                    ruleBelow = std::min(ruleBelow, rule.y1());
            }
        }
        // The row's inset below its last line, as above its first.
        EXPECT_GT(ruleBelow - bottom, mm(1.5) - 2);
    }
}

} // namespace
