#pragma once

#include "model/AppData.h"
#include "model/StoreChange.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <memory>

// The records as the last change left them, copied record by record: each copy shares its texts and
// lists with the stored record, and the stored collections themselves stay unshared, so a change
// that writes to one record copies nothing else. Comparing with it tells what a change touched.
//
// A save on another thread may read the snapshot's collections, which equal the stored ones record
// for record: while it does, the records later changes write are kept aside, so that no collection
// is copied on the window's thread. The saves that hold lent lists are counted: a save lets go with
// release order, and a write in place comes only after a load with acquire order has seen none.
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

    // Counts one save as holding the lent lists for as long as it lives.
    class Loan {
    public:
        explicit Loan(std::shared_ptr<std::atomic<int>> saves);
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

    private:
        std::shared_ptr<std::atomic<int>> m_saves;
    };

    // The records kept aside while a save still reads the collections, by position.
    struct Aside {
        QHash<qsizetype, Invoice> invoices;
        QHash<qsizetype, Counterparty> counterparties;
        QHash<qsizetype, Item> items;
        QHash<qsizetype, Expense> expenses;
        QHash<qsizetype, BankDay> bankDays;
        QHash<qsizetype, Organization> organizations;

        // The save's hold on the lent lists, shared by the copies of this; it ends with the last
        // copy, which goes after the save has let go of the lists.
        std::shared_ptr<const Loan> loan;

        // Writes them into the collections of `data`, which copies those: done by the save, on its
        // own thread.
        void writeInto(AppData& data) const;
    };
    // Puts the snapshot's collections in place of those of `data` (a copy of the stored database):
    // with `Aside` written into them they equal the stored ones record for record (checked in debug
    // builds).
    Aside lendCollections(AppData& data);

    // One collection, with the records written while a save reads its list.
    template <typename Record> class Records {
    public:
        Records(const QList<Record>& records, std::shared_ptr<const std::atomic<int>> saves);
        qsizetype size() const { return m_list.size(); }
        const Record& at(qsizetype position) const;
        // Writes the record at `position`; aside while a save reads the list.
        void write(qsizetype position, const Record& record);
        // The list to add, remove or move records in: copied while a save reads it.
        QList<Record>& list();
        // Takes the records kept aside into the list once no save reads it any more.
        void settle();
        // The list and the records aside, for a save that reads them from now on.
        const QList<Record>& lend();
        const QHash<qsizetype, Record>& aside() const { return m_aside; }

    private:
        // Whether a save may still read the list; seeing none (acquire order) makes every read of
        // it by those saves come before what follows.
        bool lentToASave();
        void takeInAside();

        QList<Record> m_list;
        QHash<qsizetype, Record> m_aside;
        std::shared_ptr<const std::atomic<int>> m_saves;
        // The list is one lent to a save, not a copy of the snapshot's own made since.
        bool m_lent = false;
    };

private:
    // `prepareInvoice(at)` is called on each invoice of `data` that is added or differs, before the
    // snapshot takes it.
    template <typename PrepareInvoice>
    StoreChange compareWith(const AppData& data, const PrepareInvoice& prepareInvoice);

    // The saves holding lent lists; shared with their loans, which may outlive the snapshot.
    std::shared_ptr<std::atomic<int>> m_saves = std::make_shared<std::atomic<int>>(0);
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
