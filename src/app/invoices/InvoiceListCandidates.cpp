/*
 * Keeps the filtered invoices sorted, so that a search only has to walk them and pick the matches.
 * A full reset collects and sorts everything, place() moves just the touched invoices by binary
 * search, and sort() reorders what is already held. Each candidate carries its comparison values
 * and the ids of its search texts, which belong to the shared text collection; the two are
 * therefore cleared and filled together.
 */
#include "app/invoices/InvoiceListCandidates.h"

#include "model/Store.h"

#include <QSet>

#include <algorithm>

InvoiceListRow InvoiceListCandidates::Candidate::row() const {
    return {order.id, counterpartyId, order.total};
}

bool InvoiceListCandidates::before(const InvoiceListOrder::Entry& a, const InvoiceListOrder::Entry& b,
                                   Order order, const Store& store) {
    const int byColumn = InvoiceListOrder::compare(a, b, order.column);
    if (byColumn != 0) {
        // Descending order reverses only the column comparison. Two invoices with equal totals at
        // stored positions 3 and 7 keep 3 before 7 in both directions.
        return order.ascending ? byColumn < 0 : byColumn > 0;
    }
    return store.invoicePosition(a.id) < store.invoicePosition(b.id);
}

void InvoiceListCandidates::reset(const AppData& data, const InvoiceListFilter::Matcher& passes,
                                  const InvoiceListOrder::NameOf& nameOf, Order order) {
    m_candidates.clear();
    m_candidates.reserve(data.invoices.size());
    m_texts.clear();
    for (qsizetype at = 0; at < data.invoices.size(); ++at) {
        const Invoice& invoice = data.invoices[at];
        if (passes(invoice)) {
            Candidate candidate{InvoiceListOrder::entry(invoice, nameOf), invoice.counterpartyId, {}, at};
            // The entry is built first because its counterparty name is among the texts to be
            // searched.
            candidate.texts = m_texts.add(invoice, candidate.order.name);
            m_candidates.append(std::move(candidate));
        }
    }
    sortByStoredAt(order);
}

void InvoiceListCandidates::place(const QList<QUuid>& ids, const Store& store,
                                  const InvoiceListFilter::Matcher& passes,
                                  const InvoiceListOrder::NameOf& nameOf, Order order) {
    // A set, so an id passed twice is inserted only once.
    const QSet<QUuid> touched(ids.cbegin(), ids.cend());
    // Those touched go first: every candidate left is as stored and in order.
    m_candidates.removeIf([&](const Candidate& candidate) { return touched.contains(candidate.order.id); });
    for (const QUuid& id : touched) {
        const Invoice* stored = store.findInvoice(id);
        if (!stored || !passes(*stored)) {
            continue;
        }
        Candidate candidate{InvoiceListOrder::entry(*stored, nameOf), stored->counterpartyId, {}};
        candidate.texts = m_texts.add(*stored, candidate.order.name);
        // The binary search relies on the remaining candidates being sorted by this same order.
        // Ties ask the store for current positions, since storedAt may date from an earlier sort
        // and is left at 0 for candidates placed here.
        const auto place = std::lower_bound(m_candidates.cbegin(), m_candidates.cend(), candidate,
                                            [&](const Candidate& listed, const Candidate& added) {
                                                return before(listed.order, added.order, order, store);
                                            });
        m_candidates.insert(place - m_candidates.cbegin(), std::move(candidate));
    }
}

void InvoiceListCandidates::sort(const Store* store, Order order) {
    // Positions shift as invoices are added or removed, so they are read anew before they decide
    // ties. Without a store all become 0 and no longer tell equal invoices apart.
    for (Candidate& candidate : m_candidates) {
        candidate.storedAt = store ? store->invoicePosition(candidate.order.id) : 0;
    }
    sortByStoredAt(order);
}

QList<InvoiceListRow> InvoiceListCandidates::rowsMatching(const QString& search) const {
    QList<InvoiceListRow> listed;
    listed.reserve(m_candidates.size());
    // The search text is looked up once for the whole list; each candidate is then tested by its
    // text ids, and the list's order carries over to the rows.
    const InvoiceSearchTexts::Found found = m_texts.find(search);
    for (const Candidate& candidate : m_candidates) {
        if (found(candidate.texts)) {
            listed.append(candidate.row());
        }
    }
    return listed;
}

void InvoiceListCandidates::sortByStoredAt(Order order) {
    InvoiceListOrder::sortBy(
        m_candidates, [](auto& candidate) -> auto& { return candidate.order; },
        [](const Candidate& candidate) { return candidate.storedAt; }, order.column, order.ascending);
}
