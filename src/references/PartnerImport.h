#pragma once

// Counterparties from a spreadsheet (.xlsx, first worksheet) or a CSV file, by Russian column headers.

#include "model/Result.h"
#include "references/XlsxReader.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct AppData;

namespace PartnerImport {

struct Result {
    int added = 0;
    int skipped = 0; // already present
    QStringList errors;
};

// Reads the file and appends the counterparties the data lacks. Never throws.
Result run(AppData& data, const QString& path);

// The parts of the import.
::Result<CellTable, TableReadError> readCsv(const QString& path);
QStringList parseCsvLine(const QString& line);
// Column key ("name", "inn", "bik" …) -> index of the leftmost column whose header matches it.
QMap<QString, int> mapHeaders(const QStringList& headers);
Result importTable(AppData& data, const CellTable& table);

} // namespace PartnerImport
