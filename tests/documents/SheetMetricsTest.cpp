#include "documents/SheetMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Xlsx;

TEST(SheetMetricsTest, LinesCountWordsLineBreaksAndOverlongWords) {
    const QString word = QStringLiteral("Наименование");
    struct Case {
        const char* what;
        QString text;
        double width;
        int lines;
    };
    const Case cases[] = {
        {"empty", QString(), 10, 1},
        {"one word", word, 58, 1},
        {"line breaks", word + u'\n' + word + u'\n' + word, 58, 3},
        {"an empty paragraph", word + QStringLiteral("\n\n") + word, 58, 3},
        {"a word per line", word + u' ' + word + u' ' + word, 16, 3},
        // ж is 1472/2048 em, 10.5 px at 11 pt: five of them a line of 10 characters (62 px).
        {"a word wider than the line", QString(60, u'ж'), 10, 12},
        // 3 + 4 digits, a space and a comma: 8640/2048 em, 61.9 px of the 62 px a 10-character column
        // holds.
        {"two words that just fill the line", QStringLiteral("123 1234,"), 10, 1},
        {"a word that no longer fits beside another", QStringLiteral("123 12345"), 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SheetMetrics::lineCount(c.text, c.width), c.lines);
    }
    // More words never take fewer lines; a wider cell never takes more.
    QString text;
    int previous = 1;
    for (int i = 0; i < 60; ++i) {
        text += word + u' ';
        const int lines = SheetMetrics::lineCount(text, 58);
        EXPECT_GE(lines, previous);
        EXPECT_LE(SheetMetrics::lineCount(text, 105), lines);
        previous = lines;
    }
    EXPECT_GT(previous, 10);
}

TEST(SheetMetricsTest, NumbersWidenTheirColumnsOnly) {
    const QMap<int, double> least{{1, 5}, {2, 58}, {5, 12}, {6, 14}};
    const QList<Row> ordinary{Row{NumberCell{200}, TextCell{QString(300, u'ж')}, TextCell{},
                                  NumberCell{1.125}, NumberCell{999999.99, Style::Price},
                                  NumberCell{9999999.99, Style::Money}},
                              Row{NumberCell{std::nan("")}, NumberCell{INFINITY}}};
    EXPECT_EQ(SheetMetrics::widthsFittingNumbers(ordinary, least), least)
        << "texts, sums up to ten million and numbers that are not finite keep the widths";

    const QList<Row> large{Row{TextCell{}, TextCell{}, TextCell{}, NumberCell{12345678.125},
                               NumberCell{1234567.8901, Style::Price},
                               NumberCell{999999999999.99, Style::BoldMoney}}};
    const QMap<int, double> widths = SheetMetrics::widthsFittingNumbers(large, least);
    EXPECT_EQ(widths.value(1), 5);
    EXPECT_EQ(widths.value(2), 58);
    EXPECT_GT(widths.value(4), 8.43) << "a column not listed widens past the reader's default";
    EXPECT_GT(widths.value(5), 12);
    EXPECT_GT(widths.value(6), widths.value(5));
    EXPECT_EQ(SheetMetrics::shownText(NumberCell{1234567.8901, Style::Price}),
              QStringLiteral("1 234 567,8901"));
}

// A row is as tall as its most wrapped cell: two lines and more get their height, one keeps the
// reader's; merged cells wrap across their joint width.
// A column widened for a number keeps the cell's 8 pixels of padding beside its digits, also where the
// digits and the padding come within a pixel of a whole character (7 pixels): no rounding down.
TEST(SheetMetricsTest, AColumnWidenedForANumberKeepsItsCellPadding) {
    // Calibri 11 at 96 dpi: a digit is 1088/2048 em of 14⅔ pixels.
    const double digit = 1088.0 / 2048.0 * 11.0 * 96.0 / 72.0;
    int nearWhole = 0;
    for (int digits = 1; digits <= 15; ++digits) {
        SCOPED_TRACE(digits);
        const double needed = digits * digit + 8;
        const double fraction = needed / 7 - std::floor(needed / 7);
        if (fraction * 7 < 1 || fraction * 7 > 6)
            ++nearWhole;
        const QList<Xlsx::Row> rows{{Xlsx::NumberCell{std::pow(10.0, digits - 1), Xlsx::Style::Normal}}};
        const double width = SheetMetrics::widthsFittingNumbers(rows, {{1, 1}}).value(1);
        EXPECT_GE(width * 7, needed) << "the padding is kept";
        EXPECT_LT((width - 1) * 7, needed) << "and no more than a character's room is added";
    }
    EXPECT_GE(nearWhole, 2) << "some counts come within a pixel of a whole character";
}

TEST(SheetMetricsTest, RowHeightsFollowTheMostWrappedCell) {
    const QString word = QStringLiteral("Наименование");
    Sheet sheet;
    sheet.columnWidths = {{1, 16}, {2, 16}, {3, 16}};
    sheet.rows = {
        Row{TextCell{word, Style::Wrapped}},
        Row{TextCell{word + u' ' + word, Style::Wrapped}},
        Row{TextCell{word + u' ' + word, Style::Wrapped},
            TextCell{word + u'\n' + word + u'\n' + word, Style::Wrapped}},
        Row{TextCell{word + u' ' + word + u' ' + word, Style::Normal}},
        Row{TextCell{word + u' ' + word, Style::Wrapped}},
    };
    sheet.merged = {CellRange{5, 1, 5, 3}};
    EXPECT_EQ(SheetMetrics::rowHeightsFitting(sheet), (QMap<int, double>{{2, 30}, {3, 45}}));
}
