#pragma once

// Counterparties from a spreadsheet (.xlsx, first worksheet) or a CSV file, by Russian column headers.

#include "model/Counterparty.h"
#include "model/Result.h"
#include "references/ImportError.h"
#include "references/XlsxReader.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct AppData;

struct PartnerImportReport {
    int added = 0;
    int skipped = 0;   // already present
    int shortened = 0; // rows whose texts were cut to their limits
};

namespace PartnerImport {

// The rows with a name as new counterparties, in file order; fails when the file cannot be read or
// holds no row under its headers.
Result<QList<Counterparty>, ImportError> parseFile(const QString& path);
Result<QList<Counterparty>, ImportError> parseTable(const CellTable& table);
// Appends the counterparties the data lacks, by INN when both have one, else by exact name; each row
// is compared with the stored ones and those added before it, through hashes of their keys. Texts
// longer than ImportTexts allows are cut.
PartnerImportReport apply(AppData& data, const QList<Counterparty>& rows);

// The parts of the reading.
Result<CellTable, TableReadError> readCsv(const QString& path);
QStringList parseCsvLine(const QString& line);
// Column key ("name", "inn", "bik" …) -> index of the leftmost column whose header matches it.
QMap<QString, int> mapHeaders(const QStringList& headers);

} // namespace PartnerImport
