#pragma once

// Reads the cell texts of a workbook's first worksheet, streaming each member through
// QXmlStreamReader as it is unpacked.

#include "model/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

// Rows of cell texts; rows may differ in length.
using CellTable = QList<QStringList>;

// A reader's failure: a domain ("xlsx", "csv"), a code and the user's message.
struct TableReadError {
    QString domain;
    int code = 0;
    QString message;

    // The full text shown to the user.
    QString description() const;
};

namespace XlsxReader {

// A member that unpacks to more than this is refused; the first sheet of 20 000 counterparties with
// eleven columns unpacks to about 8 MB, their shared strings to about 5 MB.
inline constexpr quint64 kMaxMemberSize = 32ull * 1024 * 1024;
// The read table may hold at most this many cells, the empty ones that pad a row to its last
// cell included; the shared strings at most this many strings.
inline constexpr qint64 kMaxCells = 2'000'000;
inline constexpr qint64 kMaxSharedStrings = 2'000'000;

// The rows of "xl/worksheets/sheet1.xml"; rows without any text are dropped.
Result<CellTable, TableReadError> readFirstSheet(const QString& path);

// "A1" -> 0, "AA10" -> 26; -1 when the reference does not start with a capital letter or names a
// column past the workbook limit.
int columnIndex(const QString& reference);

} // namespace XlsxReader
