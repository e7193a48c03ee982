/*
 * Sizes and draws the table of invoice lines. Column widths are measured from the texts first, and
 * the same widths are then used for the header, the cells and the rules, so these stay aligned on
 * all pages. Rows are measured before they are drawn, and one that would pass the limit goes whole
 * to a continuation page under a repeated header. The page change here also serves the fine print.
 */
#include "documents/InvoiceParts.h"
#include "model/DisplayText.h"

#include <algorithm>
#include <numeric>

namespace InvoicePDF {
namespace {

constexpr double kHeaderSize = 8;
constexpr double kCellSize = 8.5;
// Rows that would end below this start a new page.
constexpr double kRowLimit = kA4Height - 80 * kPointsPerMM;

// The order is that of TableColumns and of cellTexts; the three are matched by index alone, so a
// column has to be moved in all of them.
const std::array<QString, 6>& captions() {
    static const std::array<QString, 6> texts{
        QStringLiteral("№"),      QStringLiteral("Товары (работы, услуги)"),
        QStringLiteral("Кол-во"), QStringLiteral("Ед. изм."),
        QStringLiteral("Цена"),   QStringLiteral("Сумма")};
    return texts;
}

Align columnAlign(size_t column) {
    return column == 1 ? Align::Left : Align::Center;
}

std::array<QString, 6> cellTexts(const InvoiceLine& line, qsizetype position) {
    return {QString::number(position),         line.name,
            DisplayText::fmtNum(line.qty),     line.unit,
            DisplayText::fmtPrice(line.price), DisplayText::fmtMoney(line.amount())};
}

// Measures with the sizes and weights used for drawing. Of the added 4 mm, about 11.3 points, the
// cells take 4 as padding, so the widest text still fits on one line.
double widestOf(const QString& caption, const QStringList& cells) {
    double widest = textWidth(caption, kHeaderSize, true);
    for (const QString& cell : cells)
        widest = std::max(widest, textWidth(cell, kCellSize));
    return widest + mm(4);
}

// Left edges as a running sum from the margin: widths of 20 and 200 give edges at 51.02, 71.02 and
// 271.02.
std::array<double, 6> columnEdges(const TableColumns& columns) {
    std::array<double, 6> edges{};
    double x = kMarginLeft;
    for (size_t c = 0; c < columns.size(); ++c) {
        edges[c] = x;
        x += columns[c];
    }
    return edges;
}

void strokeRow(cairo_t* cr, const TableColumns& columns, double top, double height) {
    const double total = std::accumulate(columns.begin(), columns.end(), 0.0);
    strokeRect(cr, QRectF(kMarginLeft, top, total, height), Parts::kGridGrey, Parts::kGridLine);
    const std::array<double, 6> edges = columnEdges(columns);
    // Starts at 1 because the rectangle already draws the left edge of the first column.
    for (size_t c = 1; c < edges.size(); ++c)
        strokeLine(cr, {edges[c], top}, {edges[c], top + height}, Parts::kGridGrey, Parts::kGridLine);
}

// Returns the top of the first row.
double drawHeader(cairo_t* cr, const TableColumns& columns, double top) {
    const double total = std::accumulate(columns.begin(), columns.end(), 0.0);
    // The fill comes first, as it would cover the captions and rules if drawn after them.
    fillRect(cr, QRectF(kMarginLeft, top, total, mm(6.5)), Color::white(0.93));
    const std::array<double, 6> edges = columnEdges(columns);
    for (size_t c = 0; c < columns.size(); ++c) {
        drawText(cr, captions()[c], edges[c] + 2, top + mm(1.9), columns[c] - 4, kHeaderSize, kBlack, true,
                 false, columnAlign(c));
    }
    strokeRow(cr, columns, top, mm(6.5));
    return top + mm(6.5);
}

void drawRow(cairo_t* cr, const TableColumns& columns, const std::array<QString, 6>& cells, double top,
             double height) {
    const std::array<double, 6> edges = columnEdges(columns);
    for (size_t c = 0; c < cells.size(); ++c) {
        const double box = columns[c] - 4;
        // The name sets the height of the row, so it starts at a fixed 1.5 mm from the top, while
        // the other cells are centred beside it.
        if (c == 1)
            drawText(cr, cells[c], edges[c] + 2, top + mm(1.5), box, kCellSize, kBlack, false, false,
                     Align::Left);
        else
            drawTextVCentred(cr, cells[c], edges[c] + 2, top, height, mm(1.5), box, kCellSize, kBlack, false,
                             false, columnAlign(c));
    }
    strokeRow(cr, columns, top, height);
}

} // namespace

TableColumns tableColumns(const Invoice& invoice, double width) {
    QStringList quantities, units, prices, amounts;
    for (const InvoiceLine& line : invoice.lines) {
        quantities << DisplayText::fmtNum(line.qty);
        units << line.unit;
        prices << DisplayText::fmtPrice(line.price);
        amounts << DisplayText::fmtMoney(line.amount());
    }
    // The highest position stands for its column, so 12 lines measure "12". An empty invoice
    // measures "1" and still gets a usable header.
    const QString count = QString::number(invoice.lines.isEmpty() ? 1 : invoice.lines.size());
    TableColumns columns{};
    columns[0] = widestOf(captions()[0], {count});
    columns[2] = widestOf(captions()[2], quantities);
    columns[3] = widestOf(captions()[3], units);
    columns[4] = widestOf(captions()[4], prices);
    columns[5] = widestOf(captions()[5], amounts);
    const double others = columns[0] + columns[2] + columns[3] + columns[4] + columns[5];
    // The name takes what the measured columns leave, but at least 45 mm. If they need 200 of the
    // 501.74 points, it gets 301.74.
    columns[1] = std::max(width - others, mm(45));
    return columns;
}

namespace Parts {

void continuationPage(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings) {
    // The footer belongs to the page being ended, so it has to be drawn before newPage. Callers go
    // on at 21.5 mm, below the title set here at 15 mm.
    footer(canvas.context(), settings);
    canvas.newPage();
    drawText(canvas.context(), QStringLiteral("Счёт № ") + invoice.number + QStringLiteral(" — продолжение"),
             kMarginLeft, mm(15), kTextWidth, 9, kBlack, true);
}

double drawLinesTable(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings,
                      const TableColumns& columns, double y) {
    y = drawHeader(canvas.context(), columns, y);
    // Counts across page breaks, so numbering goes on under a repeated header.
    qsizetype position = 0;
    for (const InvoiceLine& line : invoice.lines) {
        ++position;
        // Uses the width and size drawRow draws the name with; if they differed, the name could
        // outgrow its row. The 2.8 mm are the 1.5 mm above the name and 1.3 mm below, and a short
        // name still gets 6.5 mm.
        const double rowHeight =
            std::max(textHeight(line.name, kCellSize, columns[1] - 4) + mm(2.8), mm(6.5));
        // The limit is 217 mm down the page, which keeps 80 mm for the totals and signatures. A
        // 6.5 mm row at 210 mm ends at 216.5 and stays; the next would end at 223, so it moves to
        // 28 mm on a new page, right under the header.
        if (y + rowHeight > kRowLimit) {
            continuationPage(canvas, invoice, settings);
            y = drawHeader(canvas.context(), columns, mm(21.5));
        }
        drawRow(canvas.context(), columns, cellTexts(line, position), y, rowHeight);
        y += rowHeight;
    }
    return y;
}

} // namespace Parts
} // namespace InvoicePDF
