#pragma once

#include "model/AppData.h"
#include "model/StoreChange.h"

#include <QList>

// The records as the last change left them, copied record by record: each copy shares its texts and
// lists with the stored record, and the stored collections themselves stay unshared, so a change
// that writes to one record copies nothing else. Comparing with it tells what a change touched.
class StoreSnapshot {
public:
    explicit StoreSnapshot(const AppData& data);

    // What differs between the snapshot and `data`; the snapshot then holds `data`.
    StoreChange update(const AppData& data);
    // Only the invoice at `position` may have been written, its id kept: it alone is compared.
    RecordChanges updateInvoice(qsizetype position, const Invoice& now);

private:
    QList<Invoice> m_invoices;
    QList<Counterparty> m_counterparties;
    QList<Item> m_items;
    QList<Expense> m_expenses;
    QList<BankDay> m_bankDays;
    QList<Organization> m_organizations;
    Organization m_organization;
    std::optional<QUuid> m_defaultOrganizationId;
    AppSettings m_settings;
};
