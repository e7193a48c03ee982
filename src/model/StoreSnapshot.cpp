/*
 * Finds what changed between the stored data and the snapshot, and brings the snapshot up to date
 * in the same pass. Each collection is walked in step with its former self while the keys agree;
 * from the first mismatch on, compareMoved matches the rest by key. Records decides where a
 * changed record goes: into its list, or into a hash by position while a loan is counted.
 * lendCollections hands out both parts and Aside::writeInto joins them again. The collections
 * share one counter, so a single loan holds back in-place writes to each list lent.
 */
#include "model/StoreSnapshot.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

const QUuid& idOf(const auto& record) {
    return record.id;
}

const QDateTime& dateOf(const BankDay& day) {
    return day.date;
}

// Builds new storage from the iterator range. A plain copy would share storage with the stored
// list, and the next write to either would have to copy the whole of it.
template <typename Record> QList<Record> copyOfEach(const QList<Record>& records) {
    return QList<Record>(records.cbegin(), records.cend());
}

// Lets an absent list compare like an empty one. The reference points into the caller's optional
// or to a static list, so the optional must outlive its use.
template <typename Record> const QList<Record>& orEmpty(const std::optional<QList<Record>>& records) {
    static const QList<Record> none;
    return records ? *records : none;
}

// Leaves the records of `now` as they are.
constexpr auto kAsTheyAre = [](qsizetype) {};

// From `position` on, records were added, removed or moved: each is matched with its former self
// by key. Keys that keep their order are compared; a new order is reported as a replacement.
// `prepare(at)` is called on each record of `now` that is added or differs, before it is taken.
template <typename Record, typename KeyOf, typename Key, typename Prepare>
void compareMoved(QList<Record>& seen, const QList<Record>& now, qsizetype position, KeyOf keyOf,
                  KeyedChanges<Key>& changes, const Prepare& prepare) {
    QHash<Key, qsizetype> formerAt;
    for (qsizetype at = seen.size() - 1; at >= position; --at) {
        formerAt.insert(keyOf(seen[at]), at); // backwards: the first of a key wins
    }
    // Former positions must rise from match to match. With A B C before and A C B now, `position`
    // is 1: C is found at 2, then B at 1, which is below 2, so the order is new.
    qsizetype lastMatched = -1;
    bool reordered = false;
    for (qsizetype at = position; at < now.size(); ++at) {
        const Key& key = keyOf(now[at]);
        const auto found = formerAt.find(key);
        if (found == formerAt.end()) {
            prepare(at);
            changes.added.append(key);
            continue;
        }
        reordered = reordered || *found < lastMatched;
        lastMatched = *found;
        if (!(seen[*found] == now[at])) {
            prepare(at);
            changes.changed.append(key);
        }
        // A match uses up its entry, so a key that comes twice in `now` counts as added the second
        // time.
        formerAt.erase(found);
    }
    QList<qsizetype> gone(formerAt.cbegin(), formerAt.cend());
    // A hash has no fixed order; sorting the positions reports removals in their former order.
    std::sort(gone.begin(), gone.end());
    for (const qsizetype at : gone) {
        changes.removed.append(keyOf(seen[at]));
    }
    if (reordered) {
        // This also drops the changes compare() gathered before `position`.
        changes = {};
        changes.replaced = true;
    }
    // The former tail goes last, since the removed keys are read from it.
    seen.erase(seen.begin() + position, seen.end());
    seen.append(QList<Record>(now.cbegin() + position, now.cend()));
}

// While the records stand where they stood, each is compared with its own former self; copies
// that still share their data compare at the cost of a pointer.
template <typename Record, typename KeyOf, typename Key, typename Prepare = decltype(kAsTheyAre)>
void compare(StoreSnapshot::Records<Record>& seen, const QList<Record>& now, KeyOf keyOf,
             KeyedChanges<Key>& changes, const Prepare& prepare = kAsTheyAre) {
    seen.settle();
    const qsizetype common = std::min(seen.size(), now.size());
    qsizetype position = 0;
    for (; position < common && keyOf(seen.at(position)) == keyOf(now[position]); ++position) {
        if (!(seen.at(position) == now[position])) {
            // `now` may be the very list that prepare alters, so preparing first lets the snapshot
            // take the altered record.
            prepare(position);
            changes.changed.append(keyOf(now[position]));
            seen.write(position, now[position]);
        }
    }
    // Former A B C against A B stops at 2 with C left over, to be reported as removed. Against A B
    // C D it stops at 3 with nothing left, and D is appended below without building a hash.
    if (position < seen.size()) {
        compareMoved(seen.list(), now, position, keyOf, changes, prepare);
        return;
    }
    if (position == now.size()) {
        return;
    }
    QList<Record>& list = seen.list();
    for (; position < now.size(); ++position) {
        prepare(position);
        changes.added.append(keyOf(now[position]));
        list.append(now[position]);
    }
}

// The hash must be read after lend(), which may first settle it into the list and leave it empty.
template <typename Record>
void lend(StoreSnapshot::Records<Record>& seen, QList<Record>& into, QHash<qsizetype, Record>& aside) {
    into = seen.lend();
    aside = seen.aside();
}

// Indexing a list that shares its storage detaches it, so the copy is made here, and only if some
// record is aside.
template <typename Record> void writeAside(const QHash<qsizetype, Record>& aside, QList<Record>& into) {
    for (auto it = aside.cbegin(); it != aside.cend(); ++it) {
        into[it.key()] = it.value();
    }
}

} // namespace

StoreSnapshot::Loan::Loan(std::shared_ptr<std::atomic<int>> saves)
    : m_saves(std::move(saves)) {
    m_saves->fetch_add(1, std::memory_order_relaxed);
}

StoreSnapshot::Loan::~Loan() {
    // Each decrement is a read-modify-write, so when several saves end in turn, the load that sees
    // 0 comes after the reads of them all, not just of the last.
    m_saves->fetch_sub(1, std::memory_order_release);
}

template <typename Record>
StoreSnapshot::Records<Record>::Records(const QList<Record>& records,
                                        std::shared_ptr<const std::atomic<int>> saves)
    : m_list(copyOfEach(records))
    , m_saves(std::move(saves)) {}

// A running save holds back only a list still marked as lent: once list() has made a copy, writes
// go in place even while older saves run.
template <typename Record> bool StoreSnapshot::Records<Record>::lentToASave() {
    if (m_lent && m_saves->load(std::memory_order_acquire) == 0) {
        m_lent = false;
    }
    return m_lent;
}

// A record aside is newer than the one in the list at its position, so it is looked for first.
template <typename Record> const Record& StoreSnapshot::Records<Record>::at(qsizetype position) const {
    if (!m_aside.isEmpty()) {
        const auto found = m_aside.constFind(position);
        if (found != m_aside.cend()) {
            return *found;
        }
    }
    return m_list[position];
}

template <typename Record>
void StoreSnapshot::Records<Record>::write(qsizetype position, const Record& record) {
    if (lentToASave()) {
        m_aside.insert(position, record);
    } else {
        // Without this, a record left aside at position 4 by an ended save would go on hiding a
        // newer one written to the list at 4.
        takeInAside();
        m_list[position] = record;
    }
}

template <typename Record> QList<Record>& StoreSnapshot::Records<Record>::list() {
    if (lentToASave()) {
        // A list of the snapshot's own, which no save reads.
        m_list = QList<Record>(std::as_const(m_list).cbegin(), std::as_const(m_list).cend());
        m_lent = false;
    }
    // The hash is keyed by position, so it must be emptied before the caller adds, removes or
    // moves records.
    takeInAside();
    return m_list;
}

template <typename Record> void StoreSnapshot::Records<Record>::settle() {
    if (!m_aside.isEmpty() && !lentToASave()) {
        takeInAside();
    }
}

template <typename Record> const QList<Record>& StoreSnapshot::Records<Record>::lend() {
    settle();
    m_lent = true;
    return m_list;
}

template <typename Record> void StoreSnapshot::Records<Record>::takeInAside() {
    writeAside(m_aside, m_list);
    m_aside.clear();
}

// m_saves is declared ahead of the collections, so the counter exists by the time they are given
// it.
StoreSnapshot::StoreSnapshot(const AppData& data)
    : m_invoices(data.invoices, m_saves)
    , m_counterparties(data.counterparties, m_saves)
    , m_items(data.items, m_saves)
    , m_expenses(orEmpty(data.expenses), m_saves)
    , m_bankDays(orEmpty(data.bankDays), m_saves)
    , m_organizations(data.organizations, m_saves)
    , m_organization(data.organization)
    , m_defaultOrganizationId(data.defaultOrganizationId)
    , m_settings(data.settings) {}

StoreChange StoreSnapshot::update(const AppData& data) {
    return compareWith(data, kAsTheyAre);
}

StoreChange StoreSnapshot::updateMakingFinite(AppData& data) {
    return compareWith(data, [&invoices = data.invoices](qsizetype at) {
        // Reading through as_const keeps a shared list from being detached for an invoice that
        // needs no change.
        if (!isFinite(std::as_const(invoices)[at])) {
            replaceNonFinite(invoices[at]);
        }
    });
}

template <typename PrepareInvoice>
StoreChange StoreSnapshot::compareWith(const AppData& data, const PrepareInvoice& prepareInvoice) {
    StoreChange change;
    const auto byId = [](const auto& record) -> const QUuid& { return idOf(record); };
    compare(m_invoices, data.invoices, byId, change.invoices, prepareInvoice);
    compare(m_counterparties, data.counterparties, byId, change.counterparties);
    compare(m_items, data.items, byId, change.items);
    compare(m_expenses, orEmpty(data.expenses), byId, change.expenses);
    compare(m_bankDays, orEmpty(data.bankDays), dateOf, change.bankDays);
    compare(m_organizations, data.organizations, byId, change.organizations);
    if (data.defaultOrganizationId != m_defaultOrganizationId) {
        // Both the old and the new default count as changed: going from A to B reports A and B,
        // going from none to B reports B alone.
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

// `position` must be valid in the snapshot, so earlier additions and removals have to be taken in
// by an update first.
RecordChanges StoreSnapshot::updateInvoice(qsizetype position, const Invoice& now) {
    RecordChanges changes;
    m_invoices.settle();
    if (!(m_invoices.at(position) == now)) {
        changes.changed.append(now.id);
        m_invoices.write(position, now);
    }
    return changes;
}

StoreSnapshot::Aside StoreSnapshot::lendCollections(AppData& data) {
#ifndef QT_NO_DEBUG
    const AppData stored = data;
#endif
    Aside aside;
    lend(m_invoices, data.invoices, aside.invoices);
    lend(m_counterparties, data.counterparties, aside.counterparties);
    lend(m_items, data.items, aside.items);
    lend(m_organizations, data.organizations, aside.organizations);
    if (data.expenses) {
        lend(m_expenses, *data.expenses, aside.expenses);
    }
    if (data.bankDays) {
        lend(m_bankDays, *data.bankDays, aside.bankDays);
    }
    // Counted once the lists have settled what the saves before it left aside.
    aside.loan = std::make_shared<const Loan>(m_saves);
#ifndef QT_NO_DEBUG
    // The check writes into a copy, which detaches from the lent lists and leaves them as they
    // are.
    AppData lent = data;
    aside.writeInto(lent);
    Q_ASSERT_X(lent == stored, "StoreSnapshot::lendCollections",
               "the lent lists with the records aside differ from the stored ones");
#endif
    return aside;
}

void StoreSnapshot::Aside::writeInto(AppData& data) const {
    writeAside(invoices, data.invoices);
    writeAside(counterparties, data.counterparties);
    writeAside(items, data.items);
    writeAside(organizations, data.organizations);
    if (data.expenses) {
        writeAside(expenses, *data.expenses);
    }
    if (data.bankDays) {
        writeAside(bankDays, *data.bankDays);
    }
}
