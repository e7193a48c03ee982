#pragma once

// A minimal XLSX workbook: one worksheet per sheet, inline strings, a fixed style sheet.

#include "documents/DocumentError.h"
#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace Xlsx {

// The index of the cell format in the fixed style sheet.
// Price: money with three or four decimals where the value has them ("#,##0.00##").
// Wrapped: regular text wrapped at words within its cell.
enum class Style { Normal = 0, Bold = 1, Money = 2, BoldMoney = 3, Header = 4, Price = 5, Wrapped = 6 };

std::optional<Style> styleFromValue(int value);

struct TextCell {
    QString text;
    Style style = Style::Normal;
    bool operator==(const TextCell&) const = default;
};

struct NumberCell {
    double value = 0.0;
    Style style = Style::Normal;
    bool operator==(const NumberCell&) const = default;
};

using Cell = std::variant<TextCell, NumberCell>;
using Row = QList<Cell>;

// How a sheet prints: on A4, one page wide and as many pages high as it takes.
struct PageSetup {
    bool landscape = false;
    bool operator==(const PageSetup&) const = default;
};

// Cells shown as one, from the first row and column to the last (counted from 1, inclusive).
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;
    bool operator==(const CellRange&) const = default;
};

struct Sheet {
    // Written escaped as it stands: the caller keeps names unique and within 31 characters.
    QString name;
    // Column number (1 = A) to width in character units.
    QMap<int, double> columnWidths;
    QList<Row> rows;
    // Absent: the spreadsheet program's own defaults.
    std::optional<PageSetup> pageSetup;
    // Row number (1 = the first) to height in points; a row not listed keeps the reader's default.
    QMap<int, double> rowHeights;
    QList<CellRange> merged;
};

// Writes the workbook to `path`. The package is built in memory and written beside the target,
// flushed to disk and renamed over it once complete.
Result<Ok, DocumentError> write(const QList<Sheet>& sheets, const QString& path);

// The package as zip bytes.
Result<QByteArray, DocumentError> package(const QList<Sheet>& sheets);

// Parts of the package, exposed for tests.
QString sheetXml(const Sheet& sheet);
QString xmlEscape(const QString& text);
QString colName(int column);
// The shortest text that reads back as the same double, with at least one decimal ("58.0").
QString numberText(double value);

} // namespace Xlsx
