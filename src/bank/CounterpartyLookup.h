#pragma once

// The known counterparties as the import looks them up.

#include "model/AppData.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace BankStatementImport {

// The counterparties by id, by trimmed INN and by normalised name, each giving the first in stored
// order; kept current while counterparties are appended.
class CounterpartyLookup {
public:
    explicit CounterpartyLookup(const QList<Counterparty>& counterparties);

    const Counterparty* byId(const std::optional<QUuid>& id) const;
    const Counterparty* byInn(const QString& inn) const;
    const Counterparty* byName(const QString& name) const;
    // Call after appending to the list given to the constructor.
    void add(qsizetype position);

private:
    const Counterparty* at(const QHash<QString, qsizetype>& index, const QString& key) const;

    const QList<Counterparty>& m_list;
    QHash<QUuid, qsizetype> m_byId;
    QHash<QString, qsizetype> m_byInn;
    QHash<QString, qsizetype> m_byName;
};

} // namespace BankStatementImport
