#include "model/PaymentsSnapshot.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

bool hasPayments(const Invoice& invoice) {
    return invoice.payments && !invoice.payments->isEmpty();
}

bool samePayments(const QList<Payment>& before, const QList<Payment>& now) {
    return before.isSharedWith(now) || before == now;
}

} // namespace

PaymentsSnapshot::PaymentsSnapshot(const QList<Invoice>& invoices) {
    for (const Invoice& invoice : invoices) {
        if (hasPayments(invoice)) {
            m_entries.push_back({invoice.id, *invoice.payments});
        }
    }
}

QList<QUuid> PaymentsSnapshot::changedIn(const QList<Invoice>& invoices) const {
    const auto count = static_cast<qsizetype>(m_entries.size());
    std::vector<bool> matched(m_entries.size(), false);
    // An invoice's entry is the next one while nothing has moved; else it is found by id, and the
    // search goes on in order after it.
    qsizetype next = 0;
    QHash<QUuid, qsizetype> entryById;
    const auto entryOf = [&](const QUuid& id) -> qsizetype {
        if (next < count && m_entries[next].id == id) {
            return next++;
        }
        if (entryById.isEmpty()) {
            // Backwards, so that the first entry of an id wins.
            for (qsizetype i = count - 1; i >= 0; --i) {
                entryById.insert(m_entries[i].id, i);
            }
        }
        const auto found = entryById.constFind(id);
        if (found == entryById.cend()) {
            return -1;
        }
        next = *found + 1;
        return *found;
    };

    // By position: the stored invoices first, then the removed ones after all of them.
    std::vector<std::pair<qsizetype, QUuid>> changed;
    QSet<QUuid> named;
    const auto name = [&](qsizetype position, const QUuid& id) {
        if (!named.contains(id)) {
            named.insert(id);
            changed.emplace_back(position, id);
        }
    };
    for (qsizetype position = 0; position < invoices.size(); ++position) {
        const Invoice& invoice = invoices[position];
        const bool has = hasPayments(invoice);
        // Without payments now and out of step: whether it had any is settled by the unmatched
        // entries below.
        if (!has && !(next < count && m_entries[next].id == invoice.id)) {
            continue;
        }
        const qsizetype at = entryOf(invoice.id);
        if (at < 0) {
            name(position, invoice.id);
            continue;
        }
        if (matched[at]) {
            continue; // a later invoice with the same id
        }
        matched[at] = true;
        if (!has || !samePayments(m_entries[at].payments, *invoice.payments)) {
            name(position, invoice.id);
        }
    }

    // Entries no invoice with payments took: their payments are gone, with or without the invoice.
    QHash<QUuid, qsizetype> positionById;
    for (qsizetype i = 0; i < count; ++i) {
        if (matched[i]) {
            continue;
        }
        if (positionById.isEmpty()) {
            for (qsizetype position = invoices.size() - 1; position >= 0; --position) {
                positionById.insert(invoices[position].id, position);
            }
        }
        name(positionById.value(m_entries[i].id, invoices.size() + i), m_entries[i].id);
    }
    std::stable_sort(changed.begin(), changed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<QUuid> ids;
    ids.reserve(static_cast<qsizetype>(changed.size()));
    for (const auto& entry : changed) {
        ids.append(entry.second);
    }
    return ids;
}
