#pragma once

// Placing the invoices a change touched in a list of invoices.

#include "model/Store.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

namespace InvoicePlacement {

// Puts the invoices of `ids` where they now belong in `model` (a RowsModel of invoices), as `store`
// holds them: those `listed` accepts ordered by `compare` (anything that compares with 0), ascending
// or not, and invoices that compare the same in stored order; the others leave.
template <typename Model, typename Compare>
void place(Model& model, const Store& store, QList<QUuid> ids,
           const std::function<bool(const Invoice&)>& listed, const Compare& compare, bool ascending) {
    model.placeRows(
        std::move(ids),
        [&](const QUuid& id) -> std::optional<Invoice> {
            const Invoice* invoice = store.findInvoice(id);
            if (invoice && listed(*invoice)) {
                return *invoice;
            }
            return std::nullopt;
        },
        [&](const Invoice& a, const Invoice& b) {
            const auto order = compare(a, b);
            if (order != 0) {
                return ascending ? order < 0 : order > 0;
            }
            return store.invoicePosition(a.id) < store.invoicePosition(b.id);
        });
}

// The listed invoices of the counterparties a change touched: a renamed counterparty is shown,
// searched and sorted by its new name.
inline QList<QUuid> ofCounterparties(const AppData& data, const QList<QUuid>& counterparties,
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

} // namespace InvoicePlacement
