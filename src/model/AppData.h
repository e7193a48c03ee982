#pragma once

#include "model/BankDay.h"
#include "model/Counterparty.h"
#include "model/Expense.h"
#include "model/Invoice.h"
#include "model/Item.h"
#include "model/Organization.h"
#include "model/Settings.h"

#include <QList>
#include <QUuid>

#include <optional>

// The whole database.
struct AppData {
    // The single organisation of old data files; written as the resolved default organisation.
    Organization organization;
    QList<Organization> organizations;
    std::optional<QUuid> defaultOrganizationId;
    QList<Counterparty> counterparties;
    QList<Item> items;
    QList<Invoice> invoices;
    std::optional<QList<Expense>> expenses;
    std::optional<QList<BankDay>> bankDays;
    AppSettings settings;
    bool paymentsMigrationDone = false;
    bool vatMigrationDone = false;
    bool partialPaidMigrationDone = false;

    // The organisation with that id; else the default one; else the legacy single organisation.
    // (A member function cannot share the name of the `organization` field.)
    const Organization& organizationFor(const std::optional<QUuid>& id) const;

    bool operator==(const AppData&) const = default;
};

// Sets every number of the database that is not finite (NaN, infinity) to 0, so that the data file
// can always be written; the store applies it after every change.
void replaceNonFinite(AppData& data);
// The same beside the invoices, which the caller makes finite itself.
void replaceNonFiniteBesideInvoices(AppData& data);
// The same for one invoice; it writes to the invoice only where a number is not finite.
void replaceNonFinite(Invoice& invoice);
// Whether every number of the invoice is finite.
bool isFinite(const Invoice& invoice);
