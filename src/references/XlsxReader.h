#pragma once

// Reads the cell texts of a workbook's first worksheet in memory (libzip + QXmlStreamReader).

#include "model/Result.h"

#include <QByteArray>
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

// The rows of "xl/worksheets/sheet1.xml"; rows without any text are dropped.
Result<CellTable, TableReadError> readFirstSheet(const QString& path);

// The parts of the reading, over the XML of one package member each.
QStringList parseSharedStrings(const QByteArray& xml);
CellTable parseSheet(const QByteArray& xml, const QStringList& shared);
// "A1" -> 0, "AA10" -> 26; -1 when the reference does not start with a capital letter or names a
// column past the workbook limit.
int columnIndex(const QString& reference);

} // namespace XlsxReader
