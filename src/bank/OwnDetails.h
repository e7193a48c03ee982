#pragma once

// What the import needs to know of the user's own companies and of the known counterparties.

#include "model/AppData.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace BankStatementImport {

// The bank accounts of every organisation and of the default one, empty texts left out.
QSet<QString> ownBankAccounts(const AppData& data);
// Their INNs trimmed of blanks, empty texts left out.
QSet<QString> ownInns(const AppData& data);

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
