#include "model/StoreSnapshot.h"

#include <QHash>

#include <algorithm>

namespace {

const QUuid& idOf(const auto& record) {
    return record.id;
}

const QDateTime& dateOf(const BankDay& day) {
    return day.date;
}

template <typename Record> QList<Record> copyOfEach(const QList<Record>& records) {
    return QList<Record>(records.cbegin(), records.cend());
}

template <typename Record> const QList<Record>& orEmpty(const std::optional<QList<Record>>& records) {
    static const QList<Record> none;
    return records ? *records : none;
}

// From `position` on, records were added, removed or moved: each is matched with its former self
// by key. Keys that keep their order are compared; a new order is reported as a replacement.
template <typename Record, typename KeyOf, typename Key>
void compareMoved(QList<Record>& seen, const QList<Record>& now, qsizetype position, KeyOf keyOf,
                  KeyedChanges<Key>& changes) {
    QHash<Key, qsizetype> formerAt;
    for (qsizetype at = seen.size() - 1; at >= position; --at) {
        formerAt.insert(keyOf(seen[at]), at); // backwards: the first of a key wins
    }
    qsizetype lastMatched = -1;
    bool reordered = false;
    for (qsizetype at = position; at < now.size(); ++at) {
        const Key& key = keyOf(now[at]);
        const auto found = formerAt.find(key);
        if (found == formerAt.end()) {
            changes.added.append(key);
            continue;
        }
        reordered = reordered || *found < lastMatched;
        lastMatched = *found;
        if (!(seen[*found] == now[at])) {
            changes.changed.append(key);
        }
        formerAt.erase(found);
    }
    QList<qsizetype> gone(formerAt.cbegin(), formerAt.cend());
    std::sort(gone.begin(), gone.end());
    for (const qsizetype at : gone) {
        changes.removed.append(keyOf(seen[at]));
    }
    if (reordered) {
        changes = {};
        changes.replaced = true;
    }
    seen.erase(seen.begin() + position, seen.end());
    seen.append(QList<Record>(now.cbegin() + position, now.cend()));
}

// While the records stand where they stood, each is compared with its own former self; copies
// that still share their data compare at the cost of a pointer.
template <typename Record, typename KeyOf, typename Key>
void compare(QList<Record>& seen, const QList<Record>& now, KeyOf keyOf, KeyedChanges<Key>& changes) {
    const qsizetype common = std::min(seen.size(), now.size());
    qsizetype position = 0;
    for (; position < common && keyOf(seen[position]) == keyOf(now[position]); ++position) {
        if (!(seen[position] == now[position])) {
            changes.changed.append(keyOf(now[position]));
            seen[position] = now[position];
        }
    }
    if (position < seen.size()) {
        compareMoved(seen, now, position, keyOf, changes);
        return;
    }
    for (; position < now.size(); ++position) {
        changes.added.append(keyOf(now[position]));
        seen.append(now[position]);
    }
}

} // namespace

StoreSnapshot::StoreSnapshot(const AppData& data)
    : m_invoices(copyOfEach(data.invoices))
    , m_counterparties(copyOfEach(data.counterparties))
    , m_items(copyOfEach(data.items))
    , m_expenses(copyOfEach(orEmpty(data.expenses)))
    , m_bankDays(copyOfEach(orEmpty(data.bankDays)))
    , m_organizations(copyOfEach(data.organizations))
    , m_organization(data.organization)
    , m_defaultOrganizationId(data.defaultOrganizationId)
    , m_settings(data.settings) {}

StoreChange StoreSnapshot::update(const AppData& data) {
    StoreChange change;
    const auto byId = [](const auto& record) -> const QUuid& { return idOf(record); };
    compare(m_invoices, data.invoices, byId, change.invoices);
    compare(m_counterparties, data.counterparties, byId, change.counterparties);
    compare(m_items, data.items, byId, change.items);
    compare(m_expenses, orEmpty(data.expenses), byId, change.expenses);
    compare(m_bankDays, orEmpty(data.bankDays), dateOf, change.bankDays);
    compare(m_organizations, data.organizations, byId, change.organizations);
    if (data.defaultOrganizationId != m_defaultOrganizationId) {
        for (const std::optional<QUuid>& id : {m_defaultOrganizationId, data.defaultOrganizationId}) {
            if (id && !change.organizations.changed.contains(*id)) {
                change.organizations.changed.append(*id);
            }
        }
        m_defaultOrganizationId = data.defaultOrganizationId;
    }
    if (!(data.organization == m_organization)) {
        if (!change.organizations.changed.contains(data.organization.id)) {
            change.organizations.changed.append(data.organization.id);
        }
        m_organization = data.organization;
    }
    if (!(data.settings == m_settings)) {
        change.settings = true;
        m_settings = data.settings;
    }
    return change;
}

RecordChanges StoreSnapshot::updateInvoice(qsizetype position, const Invoice& now) {
    RecordChanges changes;
    Invoice& seen = m_invoices[position];
    if (!(seen == now)) {
        changes.changed.append(now.id);
        seen = now;
    }
    return changes;
}
