/*
 * Draws the goods table across as many pages as it needs, with a totals row at the foot of each
 * page and one for the whole note at the end. drawLines runs the work: it measures a row, closes
 * the page if the row would not fit, draws it and adds it to the page's sums. m_y is the shared
 * cursor, the top of whatever comes next; drawRow and totalsRow move it down, and newPage sets it
 * back under a fresh header. Heights here do not include dy.
 */
#include "model/DisplayText.h"
#include "documents/Torg12Parts.h"
#include "model/Money.h"

#include <algorithm>

#include <QStringList>

namespace Torg12PDF {
namespace {

constexpr double kRowTextSize = 6.5;

// Adds without rounding; rounded is applied once to the finished sum.
void add(LineParts& sum, const LineParts& part) {
    sum.noTax += part.noTax;
    sum.vat += part.vat;
    sum.withTax += part.withTax;
}

// Adding doubles leaves a tail, as 0.1 + 0.2 gives 0.30000000000000004; this takes it off before
// the figures are shown.
LineParts rounded(const LineParts& sum) {
    return {roundKopecks(sum.noTax), roundKopecks(sum.vat), roundKopecks(sum.withTax)};
}
constexpr double kTotalsHeight = 9.6;

// first and last are edges in tx and not column numbers: column n lies between edges n - 1 and n,
// so 3 and 5 span columns 4 and 5.
struct Caption {
    const char16_t* text;
    int first;
    int last;
    double top; // relative to the header's top
    double bottom;
};

// Group captions come before the captions under them.
constexpr Caption kCaptions[] = {
    {u"Но-\nмер\nпо по-\nрядку", 0, 1, 0, 48},
    {u"Товар", 1, 3, 0, 9.6},
    {u"наименование, характеристика, сорт, артикул товара", 1, 2, 9.6, 48},
    {u"код", 2, 3, 9.6, 48},
    {u"Единица измерения", 3, 5, 0, 9.6},
    {u"наиме-\nнование", 3, 4, 9.6, 48},
    {u"код по ОКЕИ", 4, 5, 9.6, 48},
    {u"Вид упаков-\nки", 5, 6, 0, 48},
    {u"Количество", 6, 8, 0, 9.6},
    {u"в одном месте", 6, 7, 9.6, 48},
    {u"мест,\nштук", 7, 8, 9.6, 48},
    {u"Масса брутто", 8, 9, 0, 48},
    {u"Коли-\nчество\n(масса\nнетто)", 9, 10, 0, 48},
    {u"Цена,\nруб. коп.", 10, 11, 0, 48},
    {u"Сумма без\nучета НДС,\nруб. коп.", 11, 12, 0, 48},
    {u"НДС", 12, 14, 0, 9.6},
    {u"ставка, %", 12, 13, 9.6, 48},
    {u"сумма,\nруб. коп.", 13, 14, 9.6, 48},
    {u"Сумма с\nучетом НДС,\nруб. коп.", 14, 15, 0, 48},
};

// What a window calls the goods table's columns, 1 to 15.
const QString& columnName(int column) {
    // Static, so the reference handed out stays valid after the call. The order must follow the
    // table's columns.
    static const QStringList names{
        QStringLiteral("Номер по порядку"),
        QStringLiteral("Наименование товара"),
        QStringLiteral("Код товара"),
        QStringLiteral("Единица измерения"),
        QStringLiteral("Код по ОКЕИ"),
        QStringLiteral("Вид упаковки"),
        QStringLiteral("Количество в одном месте"),
        QStringLiteral("Мест, штук"),
        QStringLiteral("Масса брутто"),
        QStringLiteral("Количество (масса нетто)"),
        QStringLiteral("Цена"),
        QStringLiteral("Сумма без учета НДС"),
        QStringLiteral("Ставка НДС"),
        QStringLiteral("Сумма НДС"),
        QStringLiteral("Сумма с учетом НДС"),
    };
    // The column must be from 1 to 15; there is no check.
    return names[column - 1];
}

struct RowCell {
    int column;
    QString text;
    Align align;
};

// At least 19.2, else the wrapped name plus 3: a name 22 tall gives 25, one 10 tall stays at 19.2.
// The size and the width of 148.2 have to agree with what drawRow uses for column 2, or the name
// would wrap into more lines than the row has room for.
double rowHeight(const InvoiceLine& line) {
    return std::max(19.2, InvoicePDF::textHeight(line.name, kRowTextSize, 148.2) + 3);
}

QString extraText(const Torg12LineExtra* extra, QString Torg12LineExtra::*member) {
    return extra ? extra->*member : QString();
}

// Null when the note has no data or the line has no extras; extraText turns that into an empty
// cell. The pointer leads into torg's own map, so it is good only while that stays unchanged.
const Torg12LineExtra* extraOf(const std::optional<Torg12Data>& torg, const InvoiceLine& line) {
    if (!torg)
        return nullptr;
    const auto it = torg->lineExtras.constFind(lineKey(line.id));
    return it == torg->lineExtras.cend() ? nullptr : &*it;
}

} // namespace

GoodsTable::GoodsTable(Form& form, InvoicePDF::PdfCanvas& canvas, VatRate rate)
    : m_form(form)
    , m_canvas(canvas)
    , m_rate(rate) {}

// Takes 57.6 in height: captions down to 48, then a strip of 9.6 with the column numbers.
void GoodsTable::drawTableHeader(double top) const {
    const double left = tx.front();
    const double right = tx.back();
    m_form.hline(left, right, top);
    m_form.hline(tx[1], tx[5], top + 9.6);
    m_form.hline(tx[6], tx[8], top + 9.6);
    m_form.hline(tx[12], tx[14], top + 9.6);
    m_form.hline(left, right, top + 48);
    m_form.hline(left, right, top + 57.6);
    // These edges bound a whole caption or a group and run the full height.
    for (int edge : {0, 1, 3, 5, 6, 8, 9, 10, 11, 12, 14, 15})
        m_form.vline(tx[edge], top, top + 57.6);
    // These edges lie inside a group, so they start below its caption; from the top they would cut
    // through it.
    for (int edge : {2, 4, 7, 13})
        m_form.vline(tx[edge], top + 9.6, top + 57.6);

    for (const Caption& caption : kCaptions) {
        m_form.cell({}, QString::fromUtf16(caption.text), tx[caption.first] + 1,
                    tx[caption.last] - tx[caption.first] - 2, top + caption.top, top + caption.bottom, 7.3,
                    {Align::Center});
    }
    for (int column = 1; column <= 15; ++column) {
        m_form.cell({}, QString::number(column), tx[column - 1] + 1, tx[column] - tx[column - 1] - 2,
                    top + 48, top + 57.6, 6.4, {Align::Center});
    }
}

// Draws at m_y without checking for room. Rows may come down to kUsableBottom and the last page
// gets two totals rows, so 19.2 must be free below that limit.
void GoodsTable::totalsRow(const QString& label, double qty, const LineParts& sums, bool bold) {
    const double bottom = m_y + kTotalsHeight;
    const TextStyle right{Align::Right, InvoicePDF::kBlack, bold};
    const TextStyle centre{Align::Center, InvoicePDF::kBlack, bold};
    m_form.cell({}, label, 34.1, 360.9, m_y, bottom, kRowTextSize, right);
    // The row's label and the column's name together tell a reader of the notes which figure was
    // cut.
    auto number = [&](int column, const QString& text, TextStyle style) {
        m_form.cell(label + QStringLiteral(": ") + columnName(column), text, tx[column - 1] + 1.5,
                    tx[column] - tx[column - 1] - 3, m_y, bottom, kRowTextSize, style,
                    InvoicePDF::kFigureFloor);
    };
    const QString cross = QStringLiteral("Х"); // Cyrillic Ha, as the form prints it
    number(10, DisplayText::fmtNum(qty), right);
    number(11, cross, centre);
    number(12, DisplayText::fmtMoney(sums.noTax), right);
    number(13, cross, centre);
    // As in the goods rows, a VAT of nothing leaves its cell empty.
    if (roundKopecks(sums.vat) > 0)
        number(14, DisplayText::fmtMoney(sums.vat), right);
    number(15, DisplayText::fmtMoney(sums.withTax), right);

    // Only columns 8 to 15 are ruled; the label stands to the left without a frame. The top rule
    // is the bottom one of the row above.
    m_form.hline(tx[7], tx[15], bottom);
    for (int edge = 7; edge <= 15; ++edge)
        m_form.vline(tx[edge], m_y, bottom);
    m_y = bottom;
}

// The page number is raised before it is drawn, and m_y is reset last so that the next row starts
// under the new header. Totals for the old page must already be drawn.
void GoodsTable::newPage() {
    m_canvas.newPage();
    ++m_page;
    drawPageNumber(m_form, m_page);
    drawTableHeader(kHeaderTop);
    m_y = kFirstRowTop;
}

// height must be the one drawLines tested against the page, since the frame and the new m_y both
// rest on it.
void GoodsTable::drawRow(int position, const InvoiceLine& line, const LineParts& parts,
                         const Torg12LineExtra* extra, double height) {
    const double top = m_y;
    QList<RowCell> cells{
        {1, QString::number(position), Align::Right},
        {2, line.name, Align::Left},
        {3, extraText(extra, &Torg12LineExtra::productCode), Align::Center},
        {4, line.unit, Align::Center},
        {5, extraText(extra, &Torg12LineExtra::okoiCode), Align::Center},
        {6, extraText(extra, &Torg12LineExtra::packaging), Align::Center},
        {7, extraText(extra, &Torg12LineExtra::qtyInPlace), Align::Center},
        {8, extraText(extra, &Torg12LineExtra::places), Align::Center},
        {9, extraText(extra, &Torg12LineExtra::gross), Align::Center},
        {10, tval(extra ? std::optional(extra->netto) : std::nullopt, DisplayText::fmtNum(line.qty)),
         Align::Right},
        {11, DisplayText::fmtPrice(line.price), Align::Right},
        {12, DisplayText::fmtMoney(parts.noTax), Align::Right},
        {13, rateText(m_rate), Align::Left},
        {14, parts.vat > 0 ? DisplayText::fmtMoney(parts.vat) : QString(), Align::Right},
        {15, DisplayText::fmtMoney(parts.withTax), Align::Right},
    };
    // Cells without text are skipped here, but their frame is still drawn below.
    for (const RowCell& cell : cells) {
        if (cell.text.isEmpty())
            continue;
        // Leaves 1.5 free on each side of the cell.
        const double width = tx[cell.column] - tx[cell.column - 1] - 3;
        const double x = tx[cell.column - 1] + 1.5;
        if (cell.column == 2) {
            // The name wraps, and the row is as tall as it needs.
            InvoicePDF::drawText(m_form.cr, cell.text, x, top + 2, width, kRowTextSize);
            continue;
        }
        // Keeps 2 free above and below, so a row of 19.2 gives a text 15.2. From column 10 on the
        // cells hold figures, which have their own smallest size.
        const InvoicePDF::Fitted fitted =
            InvoicePDF::fitText(cell.text, width, height - 4, kRowTextSize,
                                cell.column >= 10 ? InvoicePDF::kFigureFloor : InvoicePDF::kTextFloor);
        // Centres the text in the row: one 8 tall in a row of 19.2 starts 5.6 down, and none
        // starts less than 2 down.
        InvoicePDF::drawFitted(m_form.cr,
                               QStringLiteral("%1, строка %2").arg(columnName(cell.column)).arg(position),
                               cell.text, fitted, x, top + std::max(2.0, (height - fitted.height) / 2), width,
                               InvoicePDF::kBlack, false, cell.align);
    }
    m_form.hline(tx.front(), tx.back(), top + height);
    // Drawn row by row because heights differ from row to row.
    for (double edge : tx)
        m_form.vline(edge, top, top + height);
    m_y = top + height;
}

// An invoice without lines still gets both totals rows, with zero sums.
double GoodsTable::drawLines(const Invoice& invoice, const std::optional<Torg12Data>& torg) {
    // Worked out once and used for the rows, the page sums and the note's totals, so all three
    // rest on the same amounts. It is read by line index and needs an entry for each line, in
    // order.
    const QList<LineParts> parts = noteLineParts(invoice);
    double pageQty = 0;
    LineParts page;
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        const InvoiceLine& line = invoice.lines[i];
        const double height = rowHeight(line);
        if (m_y + height > kUsableBottom) {
            // The totals come before newPage because they belong at m_y on the page being closed,
            // and the sums are cleared after that. The row that did not fit is counted on the next
            // page only.
            totalsRow(QStringLiteral("Итого"), pageQty, rounded(page), false);
            newPage();
            pageQty = 0;
            page = {};
        }
        drawRow(int(i + 1), line, parts[i], extraOf(torg, line), height);
        pageQty += line.qty;
        add(page, parts[i]);
    }
    // The last page has no row after it to trigger its totals, so they are drawn here.
    totalsRow(QStringLiteral("Итого"), pageQty, rounded(page), false);

    // The note's totals come from all lines, not from the page sums.
    double qty = 0;
    LineParts note;
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        qty += invoice.lines[i].qty;
        add(note, parts[i]);
    }
    // Rounded again so that the sum's binary tail reaches neither the totals nor the words.
    note = rounded(note);
    totalsRow(QStringLiteral("Всего по накладной"), qty, note, false);
    // The same rounded figure the last row shows, so words made from it agree with the table.
    return note.withTax;
}

} // namespace Torg12PDF
