#pragma once

// Counterparties taken over from a Kelvara 7 backup file by scanning its raw bytes: an ASCII record
// marker, the INN as digits shortly before it, names and address as length-prefixed Windows-1251
// text fields around it.

#include "model/Result.h"
#include "references/ImportError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct AppData;

struct Kv7ImportReport {
    int added = 0;
    int skipped = 0; // known already, own organisation or without a plausible name
};

namespace Kv7Import {

struct Found {
    QString inn; // 10 or 12 digits
    std::optional<QString> name;
    std::optional<QString> shortName;
    std::optional<QString> kpp;
    std::optional<QString> ogrn;
    std::optional<QString> address;

    bool operator==(const Found&) const = default;
};

// The counterparties found, keyed by INN; records with the same INN fill each other's gaps.
QMap<QString, Found> parse(const QByteArray& bytes);
// The counterparties found in the file, sorted by name (else short name); fails when the file cannot
// be read or holds no record.
Result<QList<Found>, ImportError> parseFile(const QString& path);
// Appends the entries the data lacks, in their order.
Kv7ImportReport apply(AppData& data, const QList<Found>& entries);

// Whether a text reads like a name: mostly letters and the signs of company names.
bool okName(const QString& text);
// Lower case without any whitespace: how found names are compared with stored ones.
QString norm(const QString& text);

} // namespace Kv7Import
