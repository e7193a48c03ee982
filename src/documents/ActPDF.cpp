/*
 * Draws a reconciliation act by turning invoices into dated debit and credit events and running a
 * balance over them. Events before the period fold into the opening balance, and those inside it
 * are sorted and become table rows. Drawing goes down the page in one pass: the heading returns
 * where the table starts, each row's height decides where the next one lies, and the closing block
 * returns the point from which stamp and signature are placed. A positive balance means that the
 * buyer owes the seller.
 */
#include "documents/ActPDF.h"

#include "documents/DocumentText.h"
#include "documents/DrawingKit.h"
#include "model/DisplayText.h"
#include "model/Money.h"

#include <algorithm>
#include <array>

namespace ActPDF {
namespace {

using namespace InvoicePDF;
using DisplayText::dateText;

constexpr double kRowHeight = 6.5 * kPointsPerMM;
// The lowest point a row may reach. The 80 mm kept below it are the room for the totals, the
// closing line and the signatures, which follow the last row without a page check of their own.
constexpr double kRowLimit = kA4Height - 80 * kPointsPerMM;
constexpr Color kGridGrey = Color::white(0.35);
const QString kDash = QStringLiteral("—");

struct Column {
    QString caption;
    double widthMM;
    Align align;
};

// The widths add up to 10 + 52 + 24 + 28 + 28 + 30 = 172 mm, which the table's width states
// separately, so the two must change together. The index of the document column also depends on
// this order.
const std::array<Column, 6>& columns() {
    static const std::array<Column, 6> table{{
        {QStringLiteral("№"), 10, Align::Center},
        {QStringLiteral("Документ"), 52, Align::Left},
        {QStringLiteral("Дата"), 24, Align::Center},
        {QStringLiteral("Дебет"), 28, Align::Right},
        {QStringLiteral("Кредит"), 28, Align::Right},
        {QStringLiteral("Сальдо на конец"), 30, Align::Right},
    }};
    return table;
}

constexpr double kTableWidth = 172 * kPointsPerMM;

// Any amount that moves the balance is shown, with its sign; only a zero is a dash.
QString amountCell(double amount) {
    return amount != 0 ? DisplayText::fmtMoney(amount) : kDash;
}

QString innPart(const QString& inn) {
    if (inn.isEmpty())
        return {};
    QString text = QStringLiteral("ИНН ") + inn;
    // Trailing blanks would otherwise stand between the number and the closing bracket in the line
    // of the parties.
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

// Taken off above and below the text, it leaves 6.5 − 3 = 3.5 mm of height for a one-line cell.
constexpr double kRowInset = 1.5 * kPointsPerMM;
constexpr double kRowTextSize = 8.5;
constexpr size_t kDocumentColumn = 1;

// Each cell on one line within its column, set smaller down to the floor when it is wider; only
// the document's text wraps, and its row grows with it.
void drawCells(cairo_t* cr, const std::array<QString, 6>& cells, double top, double size, bool bold) {
    double x = kMarginLeft;
    for (size_t c = 0; c < cells.size(); ++c) {
        // Text keeps 2 points from each side of its column. The step to the next column adds the 4
        // points back, so cells stay in line with the grid.
        const double width = mm(columns()[c].widthMM) - 4;
        if (c == kDocumentColumn) {
            drawText(cr, cells[c], x + 2, top, width, size, kBlack, bold, false, columns()[c].align);
        } else {
            // The row number may shrink as far as ordinary text, while dates and amounts stop at
            // the floor set for figures.
            const Fitted fitted = fitText(cells[c], width, kRowHeight - 2 * kRowInset, size,
                                          c == 0 ? kTextFloor : kFigureFloor, bold);
            drawFitted(cr, columns()[c].caption, cells[c], fitted, x + 2, top, width, kBlack, bold,
                       columns()[c].align);
        }
        x += width + 4;
    }
}

void drawHeaderRow(cairo_t* cr, double top) {
    fillRect(cr, QRectF(kMarginLeft, top, kTableWidth, kRowHeight), Color::white(0.93));
    std::array<QString, 6> captions;
    for (size_t c = 0; c < captions.size(); ++c)
        captions[c] = columns()[c].caption;
    // The captions go through the same cell drawing as the data, so they share its columns and
    // alignment.
    drawCells(cr, captions, top + mm(1.9), 8, true);
}

// The row's height: the document's text with the row's insets above and below, at least 6,5 mm.
double rowHeight(const std::array<QString, 6>& cells) {
    // Width and text size must equal those used when the row is drawn. Otherwise the text would
    // wrap differently from what was measured and leave its frame.
    const double width = mm(columns()[kDocumentColumn].widthMM) - 4;
    return std::max(kRowHeight, textHeight(cells[kDocumentColumn], kRowTextSize, width) + 2 * kRowInset);
}

void drawRow(cairo_t* cr, const std::array<QString, 6>& cells, double top, double height) {
    drawCells(cr, cells, top + kRowInset, kRowTextSize, false);
    strokeRect(cr, QRectF(kMarginLeft, top, kTableWidth, height), kGridGrey, 0.7);
    double x = kMarginLeft;
    // Only the five inner borders are drawn here, as the rectangle has already given the outer
    // ones.
    for (size_t c = 0; c + 1 < columns().size(); ++c) {
        x += mm(columns()[c].widthMM);
        strokeLine(cr, {x, top}, {x, top + height}, kGridGrey, 0.7);
    }
}

struct Period {
    double opening = 0.0;
    QList<Event> events;
};

Period periodOf(const QList<Event>& all, const QDateTime& dateFrom, const QDateTime& dateTo) {
    Period period;
    // The upper bound is exclusive and lies one local calendar day after dateTo: a dateTo at local
    // midnight takes in all of its day. When the shifted moment is not valid, dateTo itself is the
    // bound.
    QDateTime end = dateTo.toLocalTime().addDays(1);
    if (!end.isValid())
        end = dateTo;
    // A shipment of 1000 and a payment of 400 before the period give an opening balance of 600.
    // Events at or after the upper bound are counted nowhere.
    for (const Event& event : all) {
        if (event.date < dateFrom)
            period.opening += event.debit - event.credit;
        else if (event.date < end)
            period.events.append(event);
    }
    // A stable sort keeps events of the same moment in the order they were gathered, so an
    // invoice's shipment stays ahead of its payment.
    std::stable_sort(period.events.begin(), period.events.end(),
                     [](const Event& a, const Event& b) { return a.date < b.date; });
    return period;
}

// The least room between a heading text's last line and what follows it.
constexpr double kHeadingGap = 1.0;

// The heading lines; returns the top of the table header.
double drawHeading(cairo_t* cr, const Organization& org, const Counterparty& cp, const QDateTime& dateFrom,
                   const QDateTime& dateTo) {
    const QStringList requisites = DocumentText::innKppParts(org.inn, org.kpp);
    // The name keeps above the line that follows it: a long one is set smaller, then cut.
    const double nameBottom = (requisites.isEmpty() ? mm(25) : mm(22)) - kHeadingGap;
    drawFitted(cr, QStringLiteral("Организация"), org.name,
               fitText(org.name, kTextWidth, nameBottom - mm(15), 13, kTextFloor, true, true), kMarginLeft,
               mm(15), kTextWidth, kBlack, true);
    // The tax numbers push everything below them down by 4.5 mm. With them the title, period,
    // parties and table header start at 29.5, 36, 43 and 52 mm; without them at 25, 31.5, 38.5 and
    // 47.5 mm.
    double titleY = mm(25);
    if (!requisites.isEmpty()) {
        drawText(cr, requisites.join(QStringLiteral("  /  ")), kMarginLeft, mm(22), kTextWidth, 8, dim);
        titleY = mm(29.5);
    }
    drawText(cr, QStringLiteral("АКТ сверки взаимных расчётов"), kMarginLeft, titleY, kTextWidth, 12, kBlack,
             true, false, Align::Center);
    const double periodY = titleY + mm(6.5);
    drawText(cr,
             QStringLiteral("за период с ") + DisplayText::dateText(dateFrom) + QStringLiteral(" по ") +
                 DisplayText::dateText(dateTo),
             kMarginLeft, periodY, kTextWidth, 9, kBlack, false, false, Align::Center);
    const double partiesY = periodY + mm(7);
    const double headerTop = partiesY + mm(9);
    // The parties stay above the table's header, their INNs whole: a long name is set smaller,
    // then shortened.
    const QList<TextPart> parties{
        {QStringLiteral(" между "), {}},
        {org.name, QStringLiteral("Организация")},
        {QStringLiteral(" (") + innPart(org.inn) + QStringLiteral(") и "), {}},
        {cp.name, QStringLiteral("Контрагент")},
        {QStringLiteral(" (") + innPart(cp.inn) + QStringLiteral(")"), {}},
    };
    const FittedParts fitted =
        fitParts(parties, kTextWidth, headerTop - kHeadingGap - partiesY, 8.5, kTextFloor);
    drawFittedParts(cr, fitted, kMarginLeft, partiesY, kTextWidth, kBlack, false, Align::Center);
    return headerTop;
}

// The sums of the act, for which balance = opening + debit − credit holds after each row.
struct Closing {
    double opening;
    double debit;
    double credit;
    double balance;
};

// Totals, closing line and signature row from y; returns the signature row's top.
double drawClosing(cairo_t* cr, const Organization& org, const Counterparty& cp, const AppSettings& st,
                   const Closing& closing, double y) {
    const QString sign = currencySymbol(st.currency);
    const QString money = QStringLiteral(" ") + sign;
    const QString totals =
        QStringList{
            QStringLiteral("Сальдо на начало периода: ") + DisplayText::fmtMoney(closing.opening) + money,
            QStringLiteral("Оборот по дебету (отгружено): ") + DisplayText::fmtMoney(closing.debit) + money,
            QStringLiteral("Оборот по кредиту (оплачено): ") + DisplayText::fmtMoney(closing.credit) + money}
            .join(QStringLiteral("   ·   "));
    // The totals may wrap, so the lines below are placed from the measured height and not at fixed
    // distances.
    const double h1 = drawText(cr, totals, kMarginLeft, y, kTextWidth, 9, kBlack, true);
    // Within half a kopeck of zero nobody is named as debtor, which keeps a rounding remainder
    // from being printed as a debt. The sum below is shown without its sign because the words
    // already say which side owes.
    QString debtor;
    if (closing.balance > kHalfKopeck)
        debtor = QStringLiteral(" — задолженность со стороны покупателя ") + cp.name;
    else if (closing.balance < -kHalfKopeck)
        debtor = QStringLiteral(" — задолженность со стороны продавца ") + org.name;
    const double closingY = y + h1 + mm(2);
    const double h2 = drawText(cr,
                               QStringLiteral("Сальдо на конец периода") + debtor + QStringLiteral(": ") +
                                   DisplayText::fmtMoney(std::fabs(closing.balance)) + money,
                               kMarginLeft, closingY, kTextWidth, 9, kBlack, true);
    const double noteY = closingY + h2 + mm(14);
    drawText(cr, QStringLiteral("Документ составлен в двух экземплярах — по одному для каждой стороны."),
             kMarginLeft, noteY, kTextWidth, 8, dim);
    const double s = noteY + mm(8);
    drawText(cr, org.directorPost, mm(58), s, mm(50), 9);
    // The line runs from 110 to 138 mm. Its middle, 124 mm, and its drop of 11.5 mm are repeated
    // where the signature image is placed, so moving one means moving the other.
    strokeLine(cr, {mm(110), s + mm(11.5)}, {mm(138), s + mm(11.5)}, kBlack, 0.7);
    drawText(cr, org.directorName, mm(140), s + mm(8), mm(45), 9);
    return s;
}

} // namespace

QList<Event> gatherEvents(const Counterparty& cp, const QList<Invoice>& invoices) {
    QList<Event> events;
    for (const Invoice& invoice : invoices) {
        // Drafts count neither as shipped nor as paid.
        if (invoice.counterpartyId != cp.id || invoice.status == InvoiceStatus::Draft)
            continue;
        // TORG-12 data is what marks an invoice as shipped. Its number and date each fall back to
        // the invoice's own when missing, and the debit is the whole invoice total.
        if (invoice.torg12) {
            const QString number = invoice.torg12->number.isEmpty() ? invoice.number : invoice.torg12->number;
            events.append({invoice.torg12->date.value_or(invoice.date),
                           QStringLiteral("ТОРГ-12 № ") + number + QStringLiteral(" (счёт № ") +
                               invoice.number + QStringLiteral(")"),
                           invoice.total(), 0.0});
        }
        // Payments count even when the invoice has no shipment yet, so a prepayment turns the
        // balance negative, in the buyer's favour.
        for (const Payment& payment : invoice.paymentList()) {
            QString doc = payment.orderNumber.isEmpty()
                              ? QStringLiteral("Оплата")
                              : QStringLiteral("Оплата, ПП № ") + payment.orderNumber;
            if (payment.orderDate)
                doc += QStringLiteral(" от ") + DisplayText::dateText(*payment.orderDate);
            events.append({payment.date, doc, 0.0, payment.amount});
        }
    }
    return events;
}

DrawnDocument render(const Organization& org, const Counterparty& cp, const QDateTime& dateFrom,
                     const QDateTime& dateTo, const QList<Invoice>& invoices, const AppSettings& st,
                     const QImage& stampImage, const QImage& signatureImage) {
    PdfCanvas canvas(kA4Width, kA4Height);
    // An empty result tells the caller that no PDF could be made.
    if (!canvas.isValid())
        return {};
    const Period period = periodOf(gatherEvents(cp, invoices), dateFrom, dateTo);
    double top = drawHeading(canvas.context(), org, cp, dateFrom, dateTo);
    drawHeaderRow(canvas.context(), top);
    top += kRowHeight;
    const std::array<QString, 6> opening{
        QString(), QStringLiteral("Сальдо на начало периода"), DisplayText::dateText(dateFrom), kDash,
        kDash,     DisplayText::fmtMoney(period.opening)};
    double height = rowHeight(opening);
    drawRow(canvas.context(), opening, top, height);
    // The running balance starts from the opening one, while both turnovers start from zero and
    // cover the period alone.
    Closing closing{period.opening, 0.0, 0.0, period.opening};
    int number = 1;
    for (const Event& event : period.events) {
        // From an opening 600, a shipment of 1000 gives 1600 and a payment of 400 then gives 1200.
        // The row is built after this step because it prints the balance that includes its own
        // event.
        closing.balance += event.debit - event.credit;
        closing.debit += event.debit;
        closing.credit += event.credit;
        const std::array<QString, 6> cells{
            QString::number(number++),         event.doc,
            DisplayText::dateText(event.date), amountCell(event.debit),
            amountCell(event.credit),          DisplayText::fmtMoney(closing.balance)};
        // Here the height is still that of the previous row, so the position must move before the
        // new row is measured.
        top += height;
        height = rowHeight(cells);
        // A row that would cross the limit goes whole to a new page under a repeated header. The
        // header starts at 15 mm and is 6.5 mm high, hence 21.5 mm for the row.
        if (top + height > kRowLimit) {
            canvas.newPage();
            drawHeaderRow(canvas.context(), mm(15));
            top = mm(21.5);
        }
        drawRow(canvas.context(), cells, top, height);
    }
    // The sum is the bottom of the last row drawn, which is the opening row when the period has no
    // events.
    const double s = drawClosing(canvas.context(), org, cp, st, closing, top + height + mm(4));
    // Images come after the text so that they lie over it, and each needs both a picture and its
    // setting switched on.
    if (!stampImage.isNull() && st.stamp.enabled)
        drawOverlay(canvas.context(), stampImage, st.stamp, {mm(44), s + mm(15)});
    if (!signatureImage.isNull() && st.signature.enabled)
        drawOverlay(canvas.context(), signatureImage, st.signature, {mm(124), s + mm(11.5)});
    footer(canvas.context(), st);
    QByteArray pdf = canvas.finish();
    if (pdf.isEmpty())
        return {};
    return {std::move(pdf), canvas.cutTexts()};
}

} // namespace ActPDF
