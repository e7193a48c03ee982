#pragma once

// How much room texts and numbers take on a worksheet in its default face, Calibri 11 pt. Advances
// are rounded up, so a width or a height sized from them is never short in a reader that sets the
// sheet in Calibri or a face with its metrics (Carlito).

#include "documents/Xlsx.h"

#include <QList>
#include <QMap>
#include <QString>

namespace SheetMetrics {

// Points per line of wrapped text, as spreadsheet programs give a Calibri 11 pt row.
inline constexpr double kLineHeight = 15.0;

// The column width, in character units, that shows the text on one line.
double widthFor(const QString& text);
// The lines the text takes wrapped at words in a cell of `width` character units (for merged cells,
// the sum of their widths); at least one.
int lineCount(const QString& text, double width);

// What a number cell shows in a column wide enough for it: money with two decimals, a price with
// two to four, any other number as it is stored.
QString shownText(const Xlsx::NumberCell& cell);
// The widths widened where a column is too narrow for a number of its own; columns keep the given
// widths as their least.
QMap<int, double> widthsFittingNumbers(const QList<Xlsx::Row>& rows, QMap<int, double> widths);

// Heights for the rows whose wrapped text (style Wrapped) takes more than one line in its column, or
// across the cells merged with it in its row.
QMap<int, double> rowHeightsFitting(const Xlsx::Sheet& sheet);

} // namespace SheetMetrics
