/*
 * Indexes a counterparty list by id, INN and name so that each lookup is a hash access. The
 * indexes hold positions in the caller's list, which is kept by reference and must outlive the
 * lookup. Positions survive an append that moves the elements, but a pointer returned earlier does
 * not.
 */
#include "bank/CounterpartyLookup.h"

#include "model/TextDecoding.h"

namespace BankStatementImport {

CounterpartyLookup::CounterpartyLookup(const QList<Counterparty>& counterparties)
    : m_list(counterparties) {
    for (qsizetype i = 0; i < counterparties.size(); ++i) {
        add(i);
    }
}

void CounterpartyLookup::add(qsizetype position) {
    const Counterparty& cp = m_list[position];
    // value() returns the position already stored for this id, if there is one, so a repeated id
    // keeps pointing to its first entry.
    m_byId.insert(cp.id, m_byId.value(cp.id, position));
    if (const QString inn = TextDecoding::trimSpacesAndTabs(cp.inn);
        !inn.isEmpty() && !m_byInn.contains(inn)) {
        m_byInn.insert(inn, position);
    }
    if (const QString key = Counterparty::key(cp.name); !key.isEmpty() && !m_byName.contains(key)) {
        m_byName.insert(key, position);
    }
}

const Counterparty* CounterpartyLookup::byId(const std::optional<QUuid>& id) const {
    if (!id) {
        return nullptr;
    }
    const auto found = m_byId.constFind(*id);
    return found == m_byId.constEnd() ? nullptr : &m_list[*found];
}

const Counterparty* CounterpartyLookup::byInn(const QString& inn) const {
    return at(m_byInn, TextDecoding::trimSpacesAndTabs(inn));
}

const Counterparty* CounterpartyLookup::byName(const QString& name) const {
    return at(m_byName, Counterparty::key(name));
}

// An empty key finds nothing, so a document without an INN is not tied to some counterparty that
// lacks one too.
const Counterparty* CounterpartyLookup::at(const QHash<QString, qsizetype>& index, const QString& key) const {
    if (key.isEmpty()) {
        return nullptr;
    }
    const auto found = index.constFind(key);
    return found == index.constEnd() ? nullptr : &m_list[*found];
}

} // namespace BankStatementImport
