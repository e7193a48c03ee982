/*
 * Applies one operation to the change lists of each collection in turn, with the plain settings
 * flag handled beside them. A collection added to the struct has to be added to these functions
 * too.
 */
#include "model/StoreChange.h"

bool StoreChange::isEmpty() const {
    return invoices.isEmpty() && counterparties.isEmpty() && items.isEmpty() && expenses.isEmpty() &&
           bankDays.isEmpty() && organizations.isEmpty() && !settings;
}

void StoreChange::merge(const StoreChange& later) {
    invoices.merge(later.invoices);
    counterparties.merge(later.counterparties);
    items.merge(later.items);
    expenses.merge(later.expenses);
    bankDays.merge(later.bankDays);
    organizations.merge(later.organizations);
    settings = settings || later.settings;
}

void StoreChange::markReplaced() {
    invoices.markReplaced();
    counterparties.markReplaced();
    items.markReplaced();
    expenses.markReplaced();
    bankDays.markReplaced();
    organizations.markReplaced();
}

// The flags are set directly because markReplaced() skips a collection with empty lists, so it
// would leave a fresh change empty.
StoreChange StoreChange::everything() {
    StoreChange change;
    change.invoices.replaced = true;
    change.counterparties.replaced = true;
    change.items.replaced = true;
    change.expenses.replaced = true;
    change.bankDays.replaced = true;
    change.organizations.replaced = true;
    change.settings = true;
    return change;
}
