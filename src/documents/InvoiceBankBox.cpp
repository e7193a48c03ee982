/*
 * Draws the seller's bank details as a ruled grid: the bank name across the top, then six rows
 * split into a label side and a value side. The split is worked out first from the widest number,
 * then the bank name sets the height of the top row and the other row edges follow from it. The
 * bottom edge is returned so that the caller can go on below the box.
 */
#include "documents/InvoicePDF.h"
#include "documents/InvoiceParts.h"

#include <algorithm>

namespace InvoicePDF {
namespace {

constexpr double kSize = 8.5;
using Parts::kGridGrey;
using Parts::kGridLine;

// A text vertically centred in a 5.5 mm row, measured in its own box width.
void drawCell(cairo_t* cr, const QString& text, double x, double rowTop, double width, bool bold = false) {
    if (text.isEmpty())
        return;
    drawTextVCentred(cr, text, x, rowTop, mm(5.5), mm(1.2), width, kSize, kBlack, bold);
}

// A text of the recipient in its 5.5 mm row, fitted within the row 0.5 inside its rules: as drawCell
// places it while it fits on its lines at its size, and never past the rules when it has to shrink
// and wrap.
void drawFittedCell(cairo_t* cr, const QString& field, const QString& text, double x, double rowTop,
                    double width) {
    if (text.isEmpty())
        return;
    const double row = mm(5.5);
    const Fitted fitted = fitText(text, width, row - 1, kSize, kTextFloor, false, true);
    // Centres the text with at least 1.2 mm above it, then limits the inset so that 0.5 stays free
    // below. In the 15.59 pt row a text 10 high gets an inset of 3.40, and one 14 high is held to
    // 1.09.
    const double inset =
        std::max(0.5, std::min(std::max((row - fitted.height) / 2, mm(1.2)), row - 0.5 - fitted.height));
    drawFitted(cr, field, text, fitted, x, rowTop + inset, width);
}

} // namespace

double drawBankBox(cairo_t* cr, const Organization& org, double yTop) {
    const double left = kMarginLeft;
    const double width = kTextWidth;
    const double right = left + width;
    const double widest = std::max(
        {textWidth(org.bik, kSize), textWidth(org.corrAccount, kSize), textWidth(org.bankAccount, kSize)});
    // The added 8 mm is more than the 4 points of padding taken off in valueBox, so the widest
    // number stays on one line. Short or empty numbers still leave 40 mm here, which gives the
    // labels 137 of the 177 mm.
    const double valueWidth = std::max(widest + mm(8), mm(40));
    const double labelWidth = width - valueWidth;
    const double split = left + labelWidth;

    double rowA = mm(5.5);
    if (!org.bankName.isEmpty()) {
        const double h = textHeight(org.bankName, kSize, width - 4);
        // A bank name taller than 2.9 mm stretches its row and keeps 1.3 mm above and below; the
        // rows under it move down with y1.
        rowA = std::max(h + mm(2.6), mm(5.5));
        drawText(cr, org.bankName, left + 2, yTop + std::max((rowA - h) / 2, mm(1.2)), width - 4, kSize);
    }
    const double y1 = yTop + rowA;
    const double y2 = y1 + mm(5.5);
    const double y3 = y1 + mm(11);
    const double y4 = y3 + mm(5.5);
    const double y5 = y3 + mm(11);
    const double y6 = y3 + mm(16.5);
    const double bottom = y3 + mm(22);

    const double labelX = left + 2;
    const double labelBox = labelWidth - 4;
    const double valueX = split + 2;
    const double valueBox = valueWidth - 4;
    drawCell(cr, QStringLiteral("БИК"), labelX, y1, labelBox);
    drawCell(cr, QStringLiteral("Сч. №"), labelX, y2, labelBox);
    drawCell(cr, org.bik, valueX, y1, valueBox);
    drawCell(cr, org.corrAccount, valueX, y2, valueBox);
    drawCell(cr, QStringLiteral("Получатель"), labelX, y3, labelBox, true);
    drawCell(cr, QStringLiteral("Сч. №"), valueX, y3, valueBox);
    // A sole trader's INN may use the whole label side. Otherwise INN and KPP get half each, and
    // KPP starts at the middle even when there is no INN.
    if (isIndividual(org.inn, org.name)) {
        if (!org.inn.isEmpty())
            drawCell(cr, QStringLiteral("ИНН ") + org.inn, labelX, y4, labelBox);
    } else {
        if (!org.inn.isEmpty())
            drawCell(cr, QStringLiteral("ИНН ") + org.inn, labelX, y4, labelWidth / 2 - 4);
        if (!org.kpp.isEmpty())
            drawCell(cr, QStringLiteral("КПП ") + org.kpp, left + labelWidth / 2, y4, labelWidth / 2 - 4);
    }
    drawCell(cr, org.bankAccount, valueX, y4, valueBox);
    drawFittedCell(cr, QStringLiteral("Название организации"), org.name, labelX, y5, labelBox);
    drawFittedCell(cr, QStringLiteral("Юридический адрес"), org.legalAddress, labelX, y6, labelBox);

    strokeRect(cr, QRectF(left, yTop, width, bottom - yTop), kGridGrey, kGridLine);
    for (double y : {y1, y2, y3})
        strokeLine(cr, {left, y}, {right, y}, kGridGrey, kGridLine);
    strokeLine(cr, {split, y1}, {split, bottom}, kGridGrey, kGridLine);
    // These rules stop at the split, because on the right everything from y4 down is one open cell
    // with the account number in its top 5.5 mm.
    for (double y : {y4, y5, y6})
        strokeLine(cr, {left, y}, {split, y}, kGridGrey, kGridLine);
    strokeLine(cr, {split, y4}, {right, y4}, kGridGrey, kGridLine);
    return bottom;
}

} // namespace InvoicePDF
