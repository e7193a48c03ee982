/*
 * Draws what follows the lines table: the summary with the amount in words on the left, the totals
 * on the right, the signature lines and the fine print. The blocks are placed one under another,
 * the height of the summary and totals deciding where the signatures start. Only the fine print
 * starts new pages, and it lets the caller act on the page being left before the first break.
 */
#include "documents/InvoiceParts.h"
#include "documents/DocumentText.h"
#include "documents/NumberWords.h"
#include "model/DisplayText.h"

#include <algorithm>

#include <QRegularExpression>

namespace InvoicePDF {
namespace {

// Fine print may reach down to 285 mm of the 297 mm page.
constexpr double kFinePrintLimit = kA4Height - 12 * kPointsPerMM;
// From the 18 mm margin the summary ends at 113 mm, which leaves 4 mm before the totals' labels at
// 117 mm.
constexpr double kSummaryWidth = 95 * kPointsPerMM;
constexpr double kRight = kMarginLeft + kTextWidth;

QString vatWords(VatRate rate) {
    if (rate == VatRate::None)
        return QStringLiteral("Без НДС.");
    if (includedInSum(rate))
        return QStringLiteral("в том числе НДС ") + DocumentText::vatPercent(rate) + QLatin1Char('.');
    return QStringLiteral("НДС ") + DocumentText::vatPercent(rate) + QLatin1Char('.');
}

struct TotalRow {
    QString label;
    QString value;
    bool boldValue = false;
};

// Gives two rows for no VAT and for 0%, otherwise three with the payable sum last. drawTotals and
// drawSummaryAndTotals rely on this: the row at index 2 is set as the payable one, and a count of
// three selects the taller block.
QList<TotalRow> totalRows(const Invoice& invoice) {
    QList<TotalRow> rows{
        {QStringLiteral("Итого:"), DisplayText::fmtMoney(DocumentText::linesTotal(invoice))}};
    switch (invoice.vatRate) {
    case VatRate::None:
        rows.append({QStringLiteral("НДС:"), QStringLiteral("Без НДС"), true});
        return rows;
    case VatRate::Zero:
        rows.append({QStringLiteral("В том числе НДС 0%:"), DisplayText::fmtMoney(0)});
        return rows;
    default:
        break;
    }
    const QString label = (includedInSum(invoice.vatRate)
                               ? DocumentText::includedVatLabel(invoice.vatRate)
                               : QStringLiteral("НДС ") + DocumentText::vatPercent(invoice.vatRate)) +
                          QLatin1Char(':');
    rows.append({label, DisplayText::fmtMoney(invoice.vatAmount())});
    rows.append({QStringLiteral("К оплате:"), DisplayText::fmtMoney(invoice.total()), true});
    return rows;
}

// Labels fill 117 to 155 mm and values 157 to 195 mm, both set to the right, so the sums end at
// the right margin. Rows are 6.75 mm apart.
void drawTotals(cairo_t* cr, const QList<TotalRow>& rows, double y0) {
    const double labelX = kRight - mm(78);
    const double valueX = kRight - mm(38);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool payRow = i == 2;
        const double size = payRow ? 10 : 9;
        const double y = y0 + mm(6.75) * double(i);
        drawText(cr, rows[i].label, labelX, y, mm(38), size, kBlack, payRow, false, Align::Right);
        drawText(cr, rows[i].value, valueX, y, mm(38), size, kBlack, rows[i].boldValue, false, Align::Right);
    }
}

} // namespace

namespace Parts {

double drawSummaryAndTotals(cairo_t* cr, const Invoice& invoice, const AppSettings& settings, double y0) {
    const QString summary = QStringLiteral("Всего наименований ") + QString::number(invoice.lines.size()) +
                            QStringLiteral(", на сумму ") + DisplayText::fmtMoney(invoice.total()) +
                            QLatin1Char(' ') + intWords(settings.currency)[2];
    const double hs = drawText(cr, summary, kMarginLeft, y0, kSummaryWidth, 8.5);
    const QString words =
        NumberWords::amount(invoice.total(), intWords(settings.currency), fracWords(settings.currency), 2) +
        QStringLiteral(". ") + vatWords(invoice.vatRate);
    const double hw = drawText(cr, words, kMarginLeft, y0 + hs + mm(1.2), kSummaryWidth, 8.5);
    const QList<TotalRow> rows = totalRows(invoice);
    drawTotals(cr, rows, y0);
    const double totalsHeight = rows.size() == 3 ? mm(20.8) : mm(13.5);
    // The taller side decides. With two total rows and left texts 8 and 12 mm high, 21.2 mm beats
    // 13.5 mm, so the signatures start 33.2 mm below y0.
    return y0 + std::max(totalsHeight, hs + mm(1.2) + hw) + mm(12);
}

// The horizontal positions are measured from the page edge, not from the margin, so a changed
// margin moves the post and the INN but not the lines.
Anchor drawSignatures(cairo_t* cr, const Organization& org, double ySig) {
    const QString post = org.directorPost.isEmpty() ? QStringLiteral("Руководитель") : org.directorPost;
    drawText(cr, post, kMarginLeft, ySig, mm(32), 9);
    strokeLine(cr, {mm(52), ySig + mm(4)}, {mm(96), ySig + mm(4)}, kBlack, 0.7);
    if (!org.directorName.isEmpty())
        drawText(cr, org.directorName, mm(52), ySig + mm(6.8), mm(44), 8);
    if (!org.inn.isEmpty())
        drawText(cr, QStringLiteral("ИНН ") + org.inn, kMarginLeft, ySig + mm(13), mm(45), 8.5);
    drawText(cr, QStringLiteral("Бухгалтер"), mm(113), ySig, mm(26), 9);
    strokeLine(cr, {mm(141), ySig + mm(4)}, {mm(176), ySig + mm(4)}, kBlack, 0.7);
    // The signature point is the middle of the director's line, (52 + 96) / 2 = 74 mm, at the
    // height of the line itself. Moving the line means moving this point too.
    return {QPointF(mm(48), ySig + mm(6)), QPointF(mm(74), ySig + mm(4))};
}

void drawFinePrint(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings, double y,
                   const std::function<void()>& beforeFirstBreak) {
    const QString text = invoice.finePrint.value_or(QString()).trimmed();
    if (text.isEmpty())
        return;
    bool broken = false;
    // Each line of the text is a paragraph that is measured and moved to the next page whole. A
    // blank one only adds 4.2 mm of space.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString paragraph =
            QString(raw).remove(QRegularExpression(QStringLiteral("^[ \\t]+|[ \\t]+$")));
        if (paragraph.isEmpty()) {
            y += mm(4.2);
            continue;
        }
        const double h = textHeight(paragraph, 7, kTextWidth);
        if (y + h > kFinePrintLimit) {
            // This has to run before continuationPage, since after it the canvas is on another
            // page and overlays would land there. When the text never breaks, the callback is not
            // run here and drawBody does its work at the end.
            if (!broken && beforeFirstBreak)
                beforeFirstBreak();
            broken = true;
            continuationPage(canvas, invoice, settings);
            y = mm(21.5);
        }
        drawText(canvas.context(), paragraph, kMarginLeft, y, kTextWidth, 7, Color::white(0.3));
        y += h + mm(1.2);
    }
}

} // namespace Parts
} // namespace InvoicePDF
