#include "documents/SheetMetrics.h"

#include "model/DisplayText.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace SheetMetrics {
namespace {

// Calibri's advances in units of 1/2048 em, rounded up to 1/64 em. A character not listed (another
// script, a sign a reader takes from a fallback face) counts as wide as the widest, №.
struct AdvanceClass {
    int units;
    QStringView characters;
};
constexpr AdvanceClass kAdvances[] = {
    {512, u" ',ijl\u00A0"},
    {576, u".:;I"},
    {640, u"()-[]`ft"},
    {704, u"!J{}"},
    {768, u"rг"},
    {832, u"\"/\\szт"},
    {896, u"LcxГзсх“”„"},
    {960, u"?FSZkvy|кучэ"},
    {1024, u"#*<=>ETY^_aeg~ЕЗТавеьяЁё–"},
    {1088, u"$+0123456789KPXbdhnopquРСУХЬлопр«»"},
    {1152, u"BCRБВКЧЭЯбийнцъ"},
    {1216, u"AVАд"},
    {1280, u"DHЛНПЪф"},
    {1344, u"GNUДИЙЦ"},
    {1408, u"&OQОмы"},
    {1472, u"%wФж…"},
    {1536, u"шщю"},
    {1600, u"Ы"},
    {1664, u"mЖ"},
    {1792, u"MМШ"},
    {1856, u"@WЩЮ—"},
};
constexpr int kWidestAdvance = 2112;

// 11 pt at 96 dots per inch.
constexpr double kPixelsPerEm = 11.0 * 96.0 / 72.0;
// A character unit of column width is Calibri 11's digit, rounded to whole pixels as readers do.
constexpr double kPixelsPerCharacter = 7.0;
// The cell's inner margins and its grid line, rounded up.
constexpr double kCellPadding = 8.0;
// The width readers give a column the sheet does not size.
constexpr double kReaderDefaultWidth = 8.43;

double advancePixels(char32_t c) {
    for (const AdvanceClass& advance : kAdvances) {
        if (c <= 0xFFFF && advance.characters.contains(QChar(char16_t(c))))
            return advance.units * kPixelsPerEm / 2048.0;
    }
    return kWidestAdvance * kPixelsPerEm / 2048.0;
}

double textPixels(QStringView text) {
    double pixels = 0.0;
    for (char32_t c : text.toUcs4())
        pixels += advancePixels(c);
    return pixels;
}

// Lines of one paragraph wrapped greedily at spaces; a word wider than the line breaks anywhere.
int paragraphLines(QStringView paragraph, double linePixels) {
    const double space = advancePixels(U' ');
    int lines = 1;
    double used = 0.0;
    for (QStringView word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        const double wordPixels = textPixels(word);
        if (used > 0.0 && used + space + wordPixels <= linePixels) {
            used += space + wordPixels;
            continue;
        }
        if (used > 0.0) {
            ++lines;
            used = 0.0;
        }
        for (char32_t c : word.toUcs4()) {
            const double pixels = advancePixels(c);
            if (used > 0.0 && used + pixels > linePixels) {
                ++lines;
                used = 0.0;
            }
            used += pixels;
        }
    }
    return lines;
}

// The width the text of a cell has: its column's, or that of the cells merged with it in its row.
double cellWidth(const Xlsx::Sheet& sheet, int row, int column) {
    int lastColumn = column;
    for (const Xlsx::CellRange& range : sheet.merged) {
        if (range.firstRow == row && range.lastRow == row && range.firstColumn == column)
            lastColumn = range.lastColumn;
    }
    double width = 0.0;
    for (int c = column; c <= lastColumn; ++c)
        width += sheet.columnWidths.value(c, kReaderDefaultWidth);
    return width;
}

} // namespace

double widthFor(const QString& text) {
    double widest = 0.0;
    for (QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, textPixels(line));
    return std::ceil((widest + kCellPadding) / kPixelsPerCharacter);
}

int lineCount(const QString& text, double width) {
    const double linePixels = std::max(width * kPixelsPerCharacter - kCellPadding, 1.0);
    int lines = 0;
    for (QStringView paragraph : QStringView(text).split(u'\n'))
        lines += paragraphLines(paragraph, linePixels);
    return std::max(lines, 1);
}

QString shownText(const Xlsx::NumberCell& cell) {
    switch (cell.style) {
    case Xlsx::Style::Money:
    case Xlsx::Style::BoldMoney:
        return DisplayText::fmtMoney(cell.value);
    case Xlsx::Style::Price:
        return DisplayText::fmtPrice(cell.value);
    default:
        return QString::number(cell.value, 'g', 15);
    }
}

QMap<int, double> widthsFittingNumbers(const QList<Xlsx::Row>& rows, QMap<int, double> widths) {
    for (const Xlsx::Row& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            const auto* number = std::get_if<Xlsx::NumberCell>(&row[c]);
            if (!number || !std::isfinite(number->value))
                continue;
            const int column = int(c + 1);
            const double needed = widthFor(shownText(*number));
            if (needed > widths.value(column, kReaderDefaultWidth))
                widths[column] = needed;
        }
    }
    return widths;
}

QMap<int, double> rowHeightsFitting(const Xlsx::Sheet& sheet) {
    QMap<int, double> heights;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const Xlsx::Row& cells = sheet.rows[r];
        int lines = 1;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const auto* text = std::get_if<Xlsx::TextCell>(&cells[c]);
            if (text && text->style == Xlsx::Style::Wrapped && !text->text.isEmpty())
                lines = std::max(lines, lineCount(text->text, cellWidth(sheet, int(r + 1), int(c + 1))));
        }
        if (lines > 1)
            heights.insert(int(r + 1), lines * kLineHeight);
    }
    return heights;
}

} // namespace SheetMetrics
