#pragma once

// Invoices from a JSON array: each added as issued, without VAT, under the default organisation.

#include "model/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AppData;

namespace InvoiceImport {

struct Result {
    int added = 0;
    int skipped = 0; // same number on the same day
    int newPartners = 0;
    int vatCleared = 0;
    QStringList errors;
};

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

// Reads the file and adds its invoices to the data. Never throws.
Result run(AppData& data, const QString& path);

// The parts of the import.
::Result<QList<Doc>, QString> decodeDocs(const QByteArray& json);
Result importDocs(AppData& data, const QList<Doc>& docs);
// The rate as the source wrote it: "20.0", "10.5".
QString rateText(double rate);

} // namespace InvoiceImport
