/*
 * Reads a backup file into a list of found counterparties and then adds those the data does not
 * have. The byte scan itself is done by parse; here its result is sorted, filtered and converted.
 * Filtering uses sets gathered once, before the first entry is added, so entries are compared with
 * the earlier data and not with each other.
 */
#include "references/Kv7Import.h"

#include "model/AppData.h"
#include "model/OwnDetails.h"
#include "model/RegularFile.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace Kv7Import {

namespace {

struct Known {
    QSet<QString> ownInns;
    QSet<QString> inns;
    QSet<QString> names;
};

Known knownParties(const AppData& data) {
    Known known;
    known.ownInns = OwnDetails::of(data).inns;
    for (const Counterparty& cp : data.counterparties) {
        known.inns.insert(cp.inn);
        known.names.insert(norm(cp.name));
    }
    return known;
}

QString sortKey(const Found& entry) {
    return entry.name.value_or(entry.shortName.value_or(QString()));
}

std::optional<QString> candidateName(const Found& entry) {
    return entry.name ? entry.name : entry.shortName;
}

bool isSkipped(const Known& known, const Found& entry) {
    const auto name = candidateName(entry);
    // The missing name is tested first, since the later conditions dereference it.
    return !name || !okName(*name) || known.ownInns.contains(entry.inn) || known.inns.contains(entry.inn) ||
           known.names.contains(norm(*name));
}

// Call only for an entry that isSkipped let through: the name is dereferenced without a check.
Counterparty counterpartyFrom(const Found& entry) {
    Counterparty cp;
    cp.name = *candidateName(entry);
    cp.inn = entry.inn;
    cp.kpp = entry.kpp.value_or(QString());
    cp.address = entry.address.value_or(QString());
    cp.ogrn = entry.ogrn;
    return cp;
}

} // namespace

Result<QList<Found>, ImportError> parseFile(const QString& path) {
    QFile file(path);
    if (!openRegularFile(file, path)) {
        return ImportError{QStringLiteral("Не удалось прочитать файл: ") + path};
    }
    QList<Found> entries = parse(file.readAll()).values();
    if (entries.isEmpty()) {
        return ImportError{
            QStringLiteral("Записи контрагентов не найдены (ожидается Firebird-бэкап Kelvara 7, не архив)")};
    }
    // The map yields its values in INN order, and the stable sort keeps that order among equal
    // names.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Found& a, const Found& b) { return sortKey(a) < sortKey(b); });
    return entries;
}

Kv7ImportReport apply(AppData& data, const QList<Found>& entries) {
    Kv7ImportReport report;
    const Known known = knownParties(data);
    for (const Found& entry : entries) {
        if (isSkipped(known, entry)) {
            ++report.skipped;
        } else {
            data.counterparties.append(counterpartyFrom(entry));
            ++report.added;
        }
    }
    return report;
}

} // namespace Kv7Import
