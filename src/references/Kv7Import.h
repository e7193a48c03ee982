#pragma once

// Counterparties taken over from a Kelvara 7 backup file by scanning its raw bytes: an ASCII record
// marker, the INN as digits shortly before it, names and address as length-prefixed Windows-1251
// text fields around it.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct AppData;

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

struct Result {
    int added = 0;
    int skipped = 0; // known already, own organisation or without a plausible name
    QStringList errors;
};

// The counterparties found, keyed by INN; records with the same INN fill each other's gaps.
QMap<QString, Found> parse(const QByteArray& bytes);
// Scans the file and appends the counterparties the data lacks, sorted by name. Never throws.
Result run(AppData& data, const QString& path);

// Whether a text reads like a name: mostly letters and the signs of company names.
bool okName(const QString& text);
// Lower case without any whitespace: how found names are compared with stored ones.
QString norm(const QString& text);

} // namespace Kv7Import
