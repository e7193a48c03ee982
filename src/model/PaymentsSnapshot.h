#pragma once

#include "model/Invoice.h"

#include <QList>
#include <QUuid>

#include <vector>

// The payments of the invoices that have any, taken before a change of the database. Each list
// shares its data with the stored one, so a change that writes to a list copies it first: a list
// still shared is unchanged without comparing a single payment.
class PaymentsSnapshot {
public:
    explicit PaymentsSnapshot(const QList<Invoice>& invoices);

    // The invoices whose payments differ from the snapshot: the ones of `invoices` in their order
    // (no payments and absent payments are the same), then the removed ones that had payments, in
    // their former order. An id appears once.
    QList<QUuid> changedIn(const QList<Invoice>& invoices) const;

private:
    struct Entry {
        QUuid id;
        QList<Payment> payments;
    };
    std::vector<Entry> m_entries;
};
