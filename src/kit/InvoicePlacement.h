#pragma once

#include "model/Store.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>

// Puts the touched invoices of a list where they now belong: ordered by `compare` (anything that
// compares with 0), ascending or not, and invoices that compare the same in stored order. Rows
// that leave go first, so every row left stands for a stored invoice.
template <typename Model, typename Compare>
void placeInvoices(Model& model, QList<QUuid> ids, const std::function<bool(const Invoice&)>& listed,
                   const Compare& compare, bool ascending) {
    const Store* store = Store::shared();
    const typename Model::Before before = [&](const Invoice& a, const Invoice& b) {
        const auto order = compare(a, b);
        if (order != 0) {
            return ascending ? order < 0 : order > 0;
        }
        return store->invoicePosition(a.id) < store->invoicePosition(b.id);
    };
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QList<QUuid> staying;
    for (const QUuid& id : ids) {
        const Invoice* invoice = store->findInvoice(id);
        if (invoice && listed(*invoice)) {
            staying.append(id);
        } else {
            model.placeInvoice(id, std::nullopt, before);
        }
    }
    for (const QUuid& id : staying) {
        model.placeInvoice(id, *store->findInvoice(id), before);
    }
}

// The listed invoices of the counterparties a change touched: a renamed counterparty is shown,
// searched and sorted by its new name.
inline QList<QUuid> invoicesOfCounterparties(const AppData& data, const QList<QUuid>& counterparties,
                                             const std::function<bool(const Invoice&)>& listed) {
    const QSet<QUuid> touched(counterparties.cbegin(), counterparties.cend());
    QList<QUuid> ids;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.counterpartyId && touched.contains(*invoice.counterpartyId) && listed(invoice)) {
            ids.append(invoice.id);
        }
    }
    return ids;
}
