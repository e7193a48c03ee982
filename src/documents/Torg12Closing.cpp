/*
 * Draws the block that closes the note under the goods table: the count of records, places and
 * masses, the appendix and proxy, the total in words and the signatures. drawClosing first settles
 * where the block stands by setting form.dy, and only then calls the drawing steps. Their
 * coordinates are those of the block at its base place, and dy moves them all together. Places and
 * masses are summed afresh from the extras of the invoice's lines, while the amount comes in from
 * the caller.
 */
#include "model/DisplayText.h"
#include "documents/NumberWords.h"
#include "documents/Torg12Parts.h"

#include <algorithm>

namespace Torg12PDF {
namespace {

// The block's top when dy is 0; the coordinates in the drawing functions below are measured for
// this place.
constexpr double kBlockTop = 338.9;
// Reaches from 338.9 to 529, where the lowest rule ends. A rule or text added further down needs a
// larger height here, or the page check in drawClosing passes too early.
constexpr double kBlockHeight = 190.1;
constexpr double kBlockLimit = 591.28;

// A sum that remembers whether any number went into it, so that a column left blank stays apart
// from one that adds up to 0.
struct Sum {
    double value = 0.0;
    bool read = false;

    // A text that readExtraNumber gets no number from changes neither the value nor the flag.
    void add(const QString& text) {
        if (const std::optional<double> number = readExtraNumber(text)) {
            value += *number;
            read = true;
        }
    }
    // An empty string when nothing was read, and Form::cell then draws nothing in the box.
    QString digits() const { return read ? DisplayText::fmtNum(value) : QString(); }
};

struct ExtraSums {
    Sum places;
    Sum gross;
    Sum net;
};

// Walks the invoice's lines and looks up the extras of each, so extras whose line is no longer in
// the invoice are not counted. Without note data all three sums stay unread.
ExtraSums extraSums(const Invoice& invoice, const std::optional<Torg12Data>& torg) {
    ExtraSums sums;
    if (!torg)
        return sums;
    for (const InvoiceLine& line : invoice.lines) {
        const auto it = torg->lineExtras.constFind(lineKey(line.id));
        if (it == torg->lineExtras.cend())
            continue;
        sums.places.add(it->places);
        sums.net.add(it->netto);
        sums.gross.add(it->gross);
    }
    return sums;
}

QString capitalised(QString text) {
    // An empty text has no first character to index.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Never empty, so sigFields writes a post for the person who releases the goods and does not fall
// back to a bare rule. For an individual the organisation's own directorPost is passed over.
QString releasePost(const Organization& org) {
    if (InvoicePDF::isIndividual(org.inn, org.name))
        return QStringLiteral("Индивидуальный предприниматель");
    return org.directorPost.isEmpty() ? QStringLiteral("Руководитель") : org.directorPost;
}

// hline and vline do not add dy, unlike txtB and cellB, so each height here carries it by hand.
// With dy 20 the rule at 349 is drawn at 369, still under its text.
void drawRules(const Form& form) {
    const double d = form.dy;
    form.hline(292.3, 499.7, 349 + d);
    // Three rules make two bands, net mass from 358.1 to 375.4 and gross mass from there to 393.
    // drawRecords fills them with the same edges, so change both together.
    for (double y : {358.1, 375.4, 393.0})
        form.hline(675, 806.4, y + d);
    form.vline(675, 358.1 + d, 393 + d);
    form.vline(806.4, 358.1 + d, 393 + d);
    form.hline(449.8, 667.7, 375.4 + d);
    form.hline(200.6, 283.2, 392.2 + d);
    form.hline(449.8, 667.7, 392.2 + d);
    form.hline(209.3, 283.2, 411.8 + d);
    form.hline(529.4, 623, 411.8 + d);
    form.hline(637, 806.4, 411.8 + d);
    form.hline(529.4, 806.4, 430.1 + d);
    form.hline(33.6, 391.7, 439.7 + d);
    form.hline(529.4, 806.4, 449.3 + d);
    form.hline(121.4, 201.1, 468.5 + d);
    for (double y : {468.5, 485.8, 505.0}) {
        form.hline(209.3, 283.2, y + d);
        form.hline(292.3, 450.2, y + d);
    }
    form.hline(121.4, 201.1, 505 + d);
    for (double y : {485.8, 505.0}) {
        form.hline(529.4, 594.2, y + d);
        form.hline(602.9, 667.7, y + d);
        form.hline(675.8, 806.4, y + d);
    }
    form.hline(209.3, 283.2, 528.5 + d);
    form.hline(613.9, 670.1, 527.5 + d);
    form.vline(449.3, 403.7 + d, 529 + d);
}

const TextStyle kSub{Align::Center, sub};
const TextStyle kRight{Align::Right};
const TextStyle kCentre{Align::Center};

// All texts go through txtB or cellB, which add dy, so the heights here are base ones. An unread
// sum leaves its figure box blank.
void drawRecords(const Form& form, const Invoice& invoice, const ExtraSums& sums) {
    const QString inWords = QStringLiteral("прописью");
    form.txtB(QStringLiteral("Товарная накладная имеет приложение на"), 123, 339.6, 8, 500);
    form.txtB(QStringLiteral("и содержит"), 123, 349.2, 8, 500);
    // The goods table numbers one row for each invoice line, so the count of lines is the count of
    // records.
    form.txtB(capitalised(NumberWords::intWords(invoice.lines.size())), 202.3, 349.2, 8, 90);
    form.txtB(inWords, 335, 359.4, 5.5, 61, kSub);
    form.txtB(QStringLiteral("порядковых номеров записей"), 531, 349.2, 8, 500);
    form.txtB(QStringLiteral("Масса груза (нетто)"), 240, 365.8, 8, 138, kRight);
    // The flag travels with the value because 0 alone would not tell a sum of zero from no figures
    // at all.
    form.txtB(wordBelow(sums.net.value, sums.net.read), 451.8, 366, 8, 215.9, kCentre);
    form.txtB(inWords, 496.5, 376.1, 5.5, 61, kSub);
    form.cellB(QStringLiteral("Масса груза (нетто)"), sums.net.digits(), 675, 806.4, 358.1, 375.4, 8);
    form.txtB(QStringLiteral("Всего мест"), 123, 382.5, 8, 500);
    form.cellB(QStringLiteral("Всего мест"), sums.places.digits(), 200.6, 283.2, 382.6, 392.2, 8);
    form.txtB(inWords, 200.6, 392.8, 5.5, 82.6, kSub);
    form.txtB(QStringLiteral("Масса груза (брутто)"), 240, 382.5, 8, 138, kRight);
    form.txtB(wordBelow(sums.gross.value, sums.gross.read), 451.8, 382.8, 8, 215.9, kCentre);
    form.txtB(inWords, 496.5, 392.8, 5.5, 61, kSub);
    form.cellB(QStringLiteral("Масса груза (брутто)"), sums.gross.digits(), 675, 806.4, 375.4, 393, 8);
}

void drawAppendixAndProxy(const Form& form, const std::optional<Torg12Data>& torg) {
    // Reads one member of the note's data by pointer, or passes tval an absent value together with
    // the fallback when there is no data.
    auto field = [&](QString Torg12Data::*member, const QString& fallback = QString()) {
        return tval(torg ? std::optional(*torg.*member) : std::nullopt, fallback);
    };
    form.txtB(QStringLiteral("Приложение (паспорта, сертификаты и т.п.) на"), 35.3, 402.6, 8, 500);
    form.cellB(QStringLiteral("Приложение"), field(&Torg12Data::appendix), 209.3, 283.2, 402.6, 411.8, 8);
    form.txtB(QStringLiteral("листах"), 294.1, 402.6, 8, 500);
    form.txtB(QStringLiteral("прописью"), 209.3, 412.8, 5.5, 73.9, kSub);
    form.txtB(QStringLiteral("По доверенности №"), 445, 402.6, 8, 83, kRight);
    form.cellB(QStringLiteral("По доверенности №"), field(&Torg12Data::proxyNumber), 529.4, 623, 402.6, 411.8,
               8);
    form.txtB(QStringLiteral("от"), 622, 402.6, 8, 16, kCentre);
    form.cellB(QStringLiteral("Дата доверенности"), field(&Torg12Data::proxyDate), 637, 806.4, 402.6, 411.8,
               8);
    form.txtB(QStringLiteral("выданной"), 445, 420.8, 8, 80, kRight);
    // The inner call supplies the fallback: releaseTo stands in for proxyIssuedTo.
    form.txtB(field(&Torg12Data::proxyIssuedTo, field(&Torg12Data::releaseTo)), 531, 420.5, 8, 275.4);
    form.txtB(QStringLiteral("кем, кому (организация, должность, фамилия, и. о.)"), 531, 430.9, 5.5, 275.4,
              {Align::Left, sub});
}

void drawSignatures(const Form& form, const Organization& org, const AppSettings& st,
                    const NoteValues& values, double amountWithTax) {
    form.txtB(QStringLiteral("Всего отпущено  на сумму"), 35.3, 420.8, 8, 500,
              {Align::Left, InvoicePDF::kBlack, true});
    // The words stand on their rule at 439.7 on one line, set smaller when they are long; at the
    // smallest size they take two lines, up to the label's line above.
    const QString words =
        NumberWords::amount(amountWithTax, intWords(st.currency), fracWords(st.currency), 2);
    // The height of a single line at size 8, with width 0 for no wrapping; both limits below are
    // built on it.
    const double lineHeight = InvoicePDF::textHeight(QStringLiteral("А"), 8, 0);
    // The label above is drawn from 420.8 - 1.44 and ends one line height lower; the box may start
    // 1.2 above that end. drawFitted knows nothing of dy, so it is added here.
    const double boxTop = 420.8 - 0.18 * 8 + lineHeight - 1.2 + form.dy;
    // Where a size 8 line with nominal top 429.9 ends. The words are set upwards from this bottom,
    // so one line and two lines finish at the same height.
    const double wordsBottom = 429.9 - 0.18 * 8 + lineHeight + form.dy;
    // The room runs from boxTop to 0.8 above the rule. Both ends contain dy, so it cancels out and
    // the words get the same size wherever the block stands.
    const InvoicePDF::Fitted fitted =
        InvoicePDF::fitText(words, 356.4, 439.7 - 0.8 + form.dy - boxTop, 8, InvoicePDF::kTextFloor);
    // Going up from the bottom must not pass boxTop, or tall words would run into the label.
    InvoicePDF::drawFitted(form.cr, QStringLiteral("Всего отпущено на сумму"), words, fitted, 35.3,
                           std::max(boxTop, wordsBottom - fitted.height), 356.4);
    form.txtB(QStringLiteral("прописью"), 33.6, 440.7, 5.5, 358.1, kSub);
    form.txtB(QStringLiteral("Отпуск груза разрешил"), 35.3, 459, 8, 500);
    form.sigFields(459, 468.5, true, releasePost(org), org.directorName);
    form.txtB(QStringLiteral("Главный (старший) бухгалтер"), 35.3, 476.4, 8, 500);
    // Empty post and name make sigFields draw rules to be filled in by hand; with false the post's
    // field is left out altogether.
    form.sigFields(476.4, 485.8, false, QString(), QString());
    form.txtB(QStringLiteral("Отпуск груза произвел"), 35.3, 495.6, 8, 500);
    form.sigFields(495.6, 505, true, QString(), QString());
    form.sigRight(QStringLiteral("Груз принял"), 476.4, 485.8, std::nullopt);
    form.sigRight(QStringLiteral("Груз получил"), 495.6, 505, QStringLiteral("грузополучатель"));

    form.txtB(QStringLiteral("М.П."), 103.5, 519.1, 8, 500);
    form.txtB(values.dayText, 186, 519.1, 8, 21, kRight);
    form.txtB(values.monthText, 211, 519.1, 8, 500);
    form.txtB(values.yearText, 285, 519.1, 8, 500);
    form.txtB(QStringLiteral("М.П."), 506.8, 519.1, 8, 500);
    form.txtB(QStringLiteral("\" \""), 592, 519.1, 8, 20, kRight);
    form.txtB(QStringLiteral("20"), 672.5, 519.1, 8, 500);
    form.txtB(QStringLiteral("года"), 691.9, 519.1, 8, 500);
}

} // namespace

// Call it after the goods are drawn, since goods.y() and goods.page() must be final. It leaves
// form.dy set to the block's shift.
void drawClosing(Form& form, InvoicePDF::PdfCanvas& canvas, const GoodsTable& goods, const Invoice& invoice,
                 const Organization& org, const AppSettings& st, const std::optional<Torg12Data>& torg,
                 const NoteValues& values, double amountWithTax) {
    // The block stays on the page while the table ends at 401.18 or higher up, which is 591.28 -
    // 190.1.
    if (goods.y() + kBlockHeight > kBlockLimit) {
        // The block moves whole to a page of its own, at its base place and without a table header.
        canvas.newPage();
        // The page is opened on the canvas directly, so the table's own count does not include it
        // and 1 is added here.
        drawPageNumber(form, goods.page() + 1);
        form.dy = 0;
    } else {
        // A table ending at 360 shifts the block by 21.1. One ending at 300 gives 0 and not -38.9,
        // so after a short table the block keeps its base place.
        form.dy = std::max(0.0, goods.y() - kBlockTop);
    }
    drawRules(form);
    drawRecords(form, invoice, extraSums(invoice, torg));
    drawAppendixAndProxy(form, torg);
    drawSignatures(form, org, st, values, amountWithTax);
}

} // namespace Torg12PDF
