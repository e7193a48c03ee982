#pragma once

#include "model/AppData.h"
#include "model/StoreChange.h"

#include <QHash>
#include <QList>

// The records as the last change left them, copied record by record: each copy shares its texts and
// lists with the stored record, and the stored collections themselves stay unshared, so a change
// that writes to one record copies nothing else. Comparing with it tells what a change touched.
//
// A save on another thread may read the snapshot's collections, which equal the stored ones record
// for record: while it does, the records later changes write are kept aside, so that no collection
// is copied on the window's thread.
class StoreSnapshot {
public:
    explicit StoreSnapshot(const AppData& data);

    // What differs between the snapshot and `data`; the snapshot then holds `data`.
    StoreChange update(const AppData& data);
    // The same, first making finite (replaceNonFinite) each invoice that differs from the snapshot:
    // those of the snapshot are finite, so no other invoice is read for it.
    StoreChange updateMakingFinite(AppData& data);
    // Only the invoice at `position` may have been written, its id kept: it alone is compared.
    RecordChanges updateInvoice(qsizetype position, const Invoice& now);

    // The records kept aside while a save still reads the collections, by position.
    struct Aside {
        QHash<qsizetype, Invoice> invoices;
        QHash<qsizetype, Counterparty> counterparties;
        QHash<qsizetype, Item> items;
        QHash<qsizetype, Expense> expenses;
        QHash<qsizetype, BankDay> bankDays;
        QHash<qsizetype, Organization> organizations;

        // Writes them into the collections of `data`, which copies those: done by the save, on its
        // own thread.
        void writeInto(AppData& data) const;
    };
    // Puts the snapshot's collections in place of those of `data` (a copy of the stored database):
    // with `Aside` written into them they equal the stored ones record for record.
    Aside lendCollections(AppData& data);

    // One collection, with the records written while a save reads its list.
    template <typename Record> class Records {
    public:
        explicit Records(const QList<Record>& records);
        qsizetype size() const { return m_list.size(); }
        const Record& at(qsizetype position) const;
        // Writes the record at `position`; aside while a save reads the list.
        void write(qsizetype position, const Record& record);
        // The list to add, remove or move records in: copied while a save reads it.
        QList<Record>& list();
        // Takes the records kept aside into the list once no save reads it any more.
        void settle();
        const QList<Record>& lent() const { return m_list; }
        const QHash<qsizetype, Record>& aside() const { return m_aside; }

    private:
        void takeInAside();

        QList<Record> m_list;
        QHash<qsizetype, Record> m_aside;
    };

private:
    // `prepareInvoice(at)` is called on each invoice of `data` that is added or differs, before the
    // snapshot takes it.
    template <typename PrepareInvoice>
    StoreChange compareWith(const AppData& data, const PrepareInvoice& prepareInvoice);

    Records<Invoice> m_invoices;
    Records<Counterparty> m_counterparties;
    Records<Item> m_items;
    Records<Expense> m_expenses;
    Records<BankDay> m_bankDays;
    Records<Organization> m_organizations;
    Organization m_organization;
    std::optional<QUuid> m_defaultOrganizationId;
    AppSettings m_settings;
};
