/*
 * Draws the top block of page 1: the column of codes on the right, the box with the note's number
 * and date, and the ruled lines naming the parties. drawHeader is the entry point and hands one
 * Form to the helpers, which place everything by fixed coordinates in points, y growing down the
 * page. The helpers share no variables but do share coordinates: a rule drawn in one place bounds
 * text written in another, so the two must be moved together. The organization serves as both
 * shipper and supplier, the counterparty as both consignee and payer.
 */
#include "documents/Torg12Parts.h"

#include <algorithm>

namespace Torg12PDF {
namespace {

const QString kFormCodeLabel = QStringLiteral("Форма по ОКУД");
const QString kCaption = QStringLiteral("Унифицированная форма № ТОРГ-12\n"
                                        "Утверждена постановлением Госкомстата России от 25.12.98 № 132");

// A missing counterparty and a counterparty without the code both give empty text, so the caller
// needs no check of its own.
QString cpOkpo(const std::optional<Counterparty>& cp) {
    return cp ? cp->okpo.value_or(QString()) : QString();
}

void drawCodesFrame(const Form& form) {
    form.vline(750, 42.2, 234.2);
    form.vline(806.4, 42.2, 234.2);
    // These rules bound the bands that drawCodes fills, for example 53 to 63.8 for the form code.
    // The band from 73.9 to 91.2 gets neither label nor value.
    for (double y : {42.2, 53.0, 63.8, 73.9, 91.2, 103.7, 122.4, 148.8, 174.7, 192.0, 234.2})
        form.hline(750, 806.4, y);
    form.cellB({}, QStringLiteral("Коды"), 750, 806.4, 42.2, 53, 8);
}

void drawCodes(const Form& form, const Organization& org, const std::optional<Counterparty>& cp,
               const std::optional<Torg12Data>& torg) {
    // Reads one text member of the optional TORG-12 data through a member pointer, dereferencing
    // torg only when it is present. Absent data and blank text both come out empty.
    auto field = [&](QString Torg12Data::*member) {
        return tval(torg ? std::optional(*torg.*member) : std::nullopt, QString());
    };
    const QString okpo = QStringLiteral("по ОКПО");
    form.kodLbl(kFormCodeLabel, 53, 63.8);
    form.kodVal({}, QStringLiteral("0330212"), 53, 63.8, true);
    form.kodLbl(okpo, 63.8, 73.9);
    form.kodVal(QStringLiteral("ОКПО грузоотправителя"), org.okpo, 63.8, 73.9);
    form.kodLbl(QStringLiteral("Вид деятельности по ОКДП"), 91.2, 103.7);
    form.kodVal(QStringLiteral("Вид деятельности по ОКДП"), field(&Torg12Data::okdp), 91.2, 103.7);
    form.kodLbl(okpo, 103.7, 122.4);
    form.kodVal(QStringLiteral("ОКПО грузополучателя"), cpOkpo(cp), 103.7, 122.4);
    form.kodLbl(okpo, 122.4, 148.8);
    form.kodVal(QStringLiteral("ОКПО поставщика"), org.okpo, 122.4, 148.8);
    form.kodLbl(okpo, 148.8, 174.7);
    form.kodVal(QStringLiteral("ОКПО плательщика"), cpOkpo(cp), 148.8, 174.7);

    // The small box of the "номер"/"дата" labels is ruled before its labels are written.
    form.vline(715, 174.7, 223.2);
    for (double y : {174.7, 192.0, 202.6, 212.6, 223.2})
        form.hline(715, 750, y);
    const QString number = QStringLiteral("номер");
    const QString date = QStringLiteral("дата");
    form.kodSubLbl(number, 174.7, 192);
    form.kodSubLbl(date, 192, 202.6);
    form.kodSubLbl(number, 202.6, 212.6);
    form.kodVal(QStringLiteral("Номер транспортной накладной"), field(&Torg12Data::transportNumber), 202.6,
                212.6);
    form.kodSubLbl(date, 212.6, 223.2);
    form.kodVal(QStringLiteral("Дата транспортной накладной"), field(&Torg12Data::transportDate), 212.6,
                223.2);
    form.kodLbl(QStringLiteral("Вид операции"), 223.2, 234.2);
    // Unlike the other fields, a missing or blank kind of operation prints a default word instead
    // of an empty cell.
    form.kodVal(QStringLiteral("Вид операции"),
                tval(torg ? std::optional(torg->operationKind) : std::nullopt, QStringLiteral("Основной")),
                223.2, 234.2);
}

void drawNumberBox(const Form& form, const NoteValues& values) {
    // Three verticals and three horizontals make a grid of two by two: labels between 202.6 and
    // 212.6, values between 212.6 and 224.2.
    for (double x : {299.0, 369.0, 438.0})
        form.vline(x, 202.6, 224.2);
    for (double y : {202.6, 212.6, 224.2})
        form.hline(299, 438, y);
    form.cellB({}, QStringLiteral("Номер документа"), 299, 369, 202.6, 212.6, 7.5);
    form.cellB({}, QStringLiteral("Дата составления"), 369, 438, 202.6, 212.6, 7.5);
    form.cellB(QStringLiteral("Номер документа"), values.number, 299, 369, 212.6, 224.2, 9);
    form.cellB(QStringLiteral("Дата составления"), values.dateText, 369, 438, 212.6, 224.2, 9);
}

constexpr double kCaptionSize = 5.5;

// Where a value may begin under the caption at captionTop: in the lowest 1.2 pt of the caption's
// line, below the ink of the value's own capitals.
double underCaption(double captionTop) {
    // With a caption size of 5.5 the first subtraction is 0.99 pt, so the result is captionTop -
    // 2.19 plus the height of one caption line.
    return captionTop - 0.18 * kCaptionSize + InvoicePDF::textHeight(QStringLiteral("А"), kCaptionSize, 0) -
           1.2;
}

// The shipper's requisites stand on the rule at 73.9 within the box under the form's caption (its
// band ends at 42.2), their lines stopping short of the form code's label beside them
// (right-aligned at 746); a longer text is set smaller, then cut.
void drawShipper(const Form& form, const QString& shipper) {
    constexpr double kSize = 8;
    constexpr double kCaptionBottom = 42.2;
    const double labelLeft = 746 - InvoicePDF::textWidth(kFormCodeLabel, 9);
    // The cap of 674.3 ends the text at 708.4, just inside the rule's end at 709.4. The other
    // bound keeps 6 pt clear of the label, and the smaller one wins.
    const double shipperWidth = std::min(674.3, labelLeft - 6 - 34.1);
    // This gives 73.9 - 1.5 - 1.44 = 70.96, which leaves 28.76 pt of height below the caption
    // band.
    const double bottom = 73.9 - 1.5 - 0.18 * kSize;
    const InvoicePDF::Fitted fitted = InvoicePDF::fitText(shipper, shipperWidth - 2, bottom - kCaptionBottom,
                                                          kSize, InvoicePDF::kTextFloor, false, true);
    // The exact comparison asks whether the starting size was kept; any shrinking or cutting sends
    // the text to drawFitted below.
    if (fitted.size == kSize && !fitted.cut) {
        // The top is counted back from the rule by the text's height, so extra lines grow upwards
        // and the last one stays just above the rule.
        form.txt(shipper, 34.1, 73.9 - fitted.height - 1.5, kSize, shipperWidth);
        return;
    }
    InvoicePDF::drawFitted(form.cr, QStringLiteral("Грузоотправитель"), shipper, fitted, 34.1,
                           bottom - fitted.height, shipperWidth - 2);
}

void drawParties(const Form& form, const Organization& org, const NoteValues& values) {
    form.hline(33.1, 709.4, 73.9);
    form.hline(33.1, 709.4, 91.2);
    for (double y : {122.4, 148.8, 174.7, 192.0})
        form.hline(111.8, 709.4, y);

    // The same text is used again for the supplier's row, as values.consignee is for the payer's.
    const QString shipper = orgLine(org);
    drawShipper(form, shipper);
    form.txt(QStringLiteral("организация-грузоотправитель, адрес, телефон, факс, банковские реквизиты"), 113,
             74.2, 5.5, 596.4, {Align::Left, sub});
    form.txt(QStringLiteral("структурное подразделение"), 33.1, 91.5, 5.5, 345.9, {Align::Center, sub});

    // Two lines of the consignee at full width reach only the headroom of «Вид деятельности по ОКДП»
    // beside them; a longer one stops short of that label and rises to the caption above.
    const double okdpLeft = 747 - InvoicePDF::textWidth(QStringLiteral("Вид деятельности по ОКДП"), 9);
    form.partyRow(QStringLiteral("Грузополучатель"), values.consignee, 122.4, 122.7,
                  {101.0, underCaption(91.5), okdpLeft - 6 - 112.8});
    // The upper limit of a row comes from the caption above it: 122.7 and 149.1 are the values
    // passed to the preceding partyRow calls. Moving one row therefore means changing the limit of
    // the next.
    form.partyRow(QStringLiteral("Поставщик"), shipper, 148.8, 149.1, {underCaption(122.7)});
    form.partyRow(QStringLiteral("Плательщик"), values.consignee, 174.7, 175, {underCaption(149.1)});

    form.txt(QStringLiteral("Основание"), 33.1, 182.6, 9, 76.7, {Align::Right});
    // One line on the rule at 192, set smaller when it is long.
    const double basisTop = 182.6 - 0.18 * 8;
    // The bottom of a line at size 8 is kept as the anchor. Text set smaller is drawn from
    // basisBottom minus its own height, so it sits at the same level above the rule instead of
    // floating up.
    const double basisBottom = basisTop + InvoicePDF::textHeight(QStringLiteral("А"), 8, 0);
    const InvoicePDF::Fitted basis =
        InvoicePDF::fitText(values.basis, 595.6, 192.0 - 1.0 - basisTop, 8, InvoicePDF::kTextFloor);
    InvoicePDF::drawFitted(form.cr, QStringLiteral("Основание"), values.basis, basis, 112.8,
                           basisBottom - basis.height, 595.6);
    form.txt(QStringLiteral("договор, заказ-наряд"), 33.1, 192.3, 5.5, 345.9, {Align::Center, sub});
}

} // namespace

void drawPageNumber(const Form& form, int page) {
    // The box ends at 700 + 106.4 = 806.4, the right edge of the codes column, and starts 1 pt
    // under that column's last rule at 234.2.
    form.txt(QStringLiteral("Страница ") + QString::number(page), 700, 235.2, 8, 106.4,
             {Align::Right, InvoicePDF::kBlack, false, true});
}

void drawHeader(const Form& form, const Organization& org, const std::optional<Counterparty>& cp,
                const std::optional<Torg12Data>& torg, const NoteValues& values) {
    form.cellB({}, kCaption, 560, 806.4, 26, 42.2, 5, {Align::Right});
    drawCodesFrame(form);
    drawCodes(form, org, cp, torg);
    drawPageNumber(form, 1);
    drawNumberBox(form, values);
    // The text ends at 560 + 151 = 711, which is 4 pt before the small label box that drawCodes
    // starts at 715.
    form.txt(QStringLiteral("Транспортная накладная"), 560, 202.6, 8, 151, {Align::Right});
    // Right alignment in a box ending at 120 + 179 = 299 sets the title against the left edge of
    // the number box.
    form.txt(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ"), 120, 213.2, 9.5, 179,
             {Align::Right, InvoicePDF::kBlack, true});
    drawParties(form, org, values);
}

} // namespace Torg12PDF
