#pragma once

// Invoices from a JSON array: each added as issued, without VAT, under the default organisation.

#include "model/Result.h"
#include "references/ImportError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct AppData;

struct InvoiceImportReport {
    int added = 0;
    int skipped = 0; // same number on the same day
    int newPartners = 0;
    int vatCleared = 0;
    int shortened = 0; // documents whose names were cut to their limits
};

namespace InvoiceImport {

struct Line {
    QString name;
    double qty = 0.0;
    double price = 0.0;
    double nds = 0.0;
    qint64 mode = 0;
};

struct Doc {
    QString num;
    QString date;
    QString inn;
    QString kpp;
    QString name;
    double sum = 0.0;
    QList<Line> lines;
};

// A document with its date read: the start of that day in local time.
struct DatedDoc {
    Doc doc;
    QDateTime date;
};

struct ParsedInvoices {
    QList<DatedDoc> docs;
    QStringList errors; // the documents left out because their date does not read
};

// Reads the file's documents; fails when it cannot be read or is not an array of whole documents.
Result<ParsedInvoices, ImportError> parseFile(const QString& path);
Result<ParsedInvoices, ImportError> parseBytes(const QByteArray& json);
// Adds the documents the data lacks, finding or creating their counterparties.
InvoiceImportReport apply(AppData& data, const ParsedInvoices& parsed);

// The rate as the source wrote it: "20.0", "10.5".
QString rateText(double rate);

} // namespace InvoiceImport
