/*
 * Finds which invoices had their payments changed by comparing the current list with entries kept
 * from the last call. Entries are walked in step with the invoices while the ids line up; the
 * first mismatch hands the remainder to a slower match by id. In both paths a list that still
 * shares its data is skipped without comparing payments, and the entry then takes the current list
 * so that the next call can skip it too.
 */
#include "model/PaymentsSnapshot.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

const QList<Payment>& paymentsOf(const Invoice& invoice) {
    // One static empty list stands for absent payments, which lets the function return a reference
    // and makes absent equal to empty.
    static const QList<Payment> none;
    return invoice.payments ? *invoice.payments : none;
}

// An id can be reported twice when several invoices or entries carry it; the order of first
// reports is kept.
void keepFirstOfEach(QList<QUuid>& ids) {
    if (ids.size() < 2) {
        return;
    }
    QSet<QUuid> seen;
    ids.removeIf([&seen](const QUuid& id) {
        const bool repeated = seen.contains(id);
        seen.insert(id);
        return repeated;
    });
}

} // namespace

PaymentsSnapshot::PaymentsSnapshot(const QList<Invoice>& invoices) {
    m_entries.reserve(static_cast<size_t>(invoices.size()));
    for (const Invoice& invoice : invoices) {
        m_entries.push_back({invoice.id, paymentsOf(invoice)});
    }
}

QList<QUuid> PaymentsSnapshot::update(const QList<Invoice>& invoices) {
    QList<QUuid> changed;
    const auto kept = static_cast<qsizetype>(m_entries.size());
    const qsizetype common = std::min(kept, invoices.size());
    qsizetype position = 0;
    // While the invoices stand where they stood, each is compared with its own entry.
    for (; position < common && m_entries[position].id == invoices[position].id; ++position) {
        Entry& entry = m_entries[position];
        const QList<Payment>& now = paymentsOf(invoices[position]);
        if (!entry.payments.isSharedWith(now)) {
            if (entry.payments != now) {
                changed.append(entry.id);
            }
            // Taken even when the contents are equal: the lists then share data again, and the
            // next comparison costs only a pointer check.
            entry.payments = now;
        }
    }
    // Entries are left over, either because an id differed or because the invoices ended first.
    if (position < kept) {
        retakeFrom(position, invoices, changed);
    } else {
        // Nothing was removed or moved: the rest has been appended.
        for (; position < invoices.size(); ++position) {
            const Invoice& invoice = invoices[position];
            if (!paymentsOf(invoice).isEmpty()) {
                changed.append(invoice.id);
            }
            m_entries.push_back({invoice.id, paymentsOf(invoice)});
        }
    }
    keepFirstOfEach(changed);
    return changed;
}

// The position must lie within the entries, as it is not checked, and the ids are not compared.
bool PaymentsSnapshot::updateAt(qsizetype position, const Invoice& invoice) {
    Entry& entry = m_entries[static_cast<size_t>(position)];
    const QList<Payment>& now = paymentsOf(invoice);
    if (entry.payments.isSharedWith(now)) {
        return false;
    }
    const bool differs = entry.payments != now;
    entry.payments = now;
    return differs;
}

// From `position` on, invoices were removed, inserted or moved: each is matched with its entry by
// id, the unmatched entries are the removed invoices, and the entries are taken anew.
void PaymentsSnapshot::retakeFrom(qsizetype position, const QList<Invoice>& invoices, QList<QUuid>& changed) {
    const auto kept = static_cast<qsizetype>(m_entries.size());
    std::vector<bool> matched(static_cast<size_t>(kept - position), false);
    const auto isMatched = [&](qsizetype at) { return matched[static_cast<size_t>(at - position)]; };
    // The entry is searched for where the last one was found, and one further (one invoice removed),
    // before all of them are looked up by id.
    qsizetype next = position;
    QHash<QUuid, qsizetype> entryById;
    const auto entryOf = [&](const QUuid& id) -> qsizetype {
        for (qsizetype at = next; at < std::min(next + 2, kept); ++at) {
            if (!isMatched(at) && m_entries[at].id == id) {
                next = at + 1;
                return at;
            }
        }
        // Built at most once, on the first id the two-entry look misses, so a single removal never
        // pays for the hash. Entries already moved into the tail still have a readable id, since
        // moving a QUuid copies it.
        if (entryById.isEmpty()) {
            // Backwards, so that the first entry of an id wins.
            for (qsizetype at = kept - 1; at >= position; --at) {
                entryById.insert(m_entries[at].id, at);
            }
        }
        const auto found = entryById.constFind(id);
        // An entry serves one invoice only; a further invoice with the same id counts as new.
        if (found == entryById.cend() || isMatched(*found)) {
            return -1;
        }
        next = *found + 1;
        return *found;
    };

    std::vector<Entry> tail;
    tail.reserve(static_cast<size_t>(invoices.size() - position));
    for (qsizetype p = position; p < invoices.size(); ++p) {
        const Invoice& invoice = invoices[p];
        const QList<Payment>& now = paymentsOf(invoice);
        const qsizetype at = entryOf(invoice.id);
        if (at < 0) {
            if (!now.isEmpty()) {
                changed.append(invoice.id);
            }
            tail.push_back({invoice.id, now});
            continue;
        }
        // Marked before the entry may be moved from, so that the final pass never reads its
        // emptied payments.
        matched[static_cast<size_t>(at - position)] = true;
        Entry& entry = m_entries[at];
        if (entry.payments.isSharedWith(now)) {
            tail.push_back(std::move(entry));
            continue;
        }
        if (entry.payments != now) {
            changed.append(invoice.id);
        }
        tail.push_back({invoice.id, now});
    }
    for (qsizetype at = position; at < kept; ++at) {
        if (!isMatched(at) && !m_entries[at].payments.isEmpty()) {
            changed.append(m_entries[at].id);
        }
    }
    // Replaced only after the removed invoices have been read from the old entries.
    m_entries.erase(m_entries.begin() + position, m_entries.end());
    m_entries.insert(m_entries.end(), std::make_move_iterator(tail.begin()),
                     std::make_move_iterator(tail.end()));
}
