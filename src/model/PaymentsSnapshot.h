#pragma once

#include "model/Invoice.h"

#include <QList>
#include <QUuid>

#include <vector>

// The payments of every invoice as the last change left them. Each list shares its data with the
// stored one, so a change that writes to a list copies it first: a list still shared is unchanged,
// told without reading a single payment.
class PaymentsSnapshot {
public:
    explicit PaymentsSnapshot(const QList<Invoice>& invoices);

    // The invoices whose payments differ from the snapshot: the ones of `invoices` in their order
    // (no payments and absent payments are the same), then the removed ones that had payments, in
    // their former order; each id once. The snapshot then holds the payments of `invoices`.
    QList<QUuid> update(const QList<Invoice>& invoices);
    // Only the invoice at `position` may have been written, its id kept: whether its payments
    // differ from the snapshot, which then holds them.
    bool updateAt(qsizetype position, const Invoice& invoice);

private:
    struct Entry {
        QUuid id;
        QList<Payment> payments;
    };
    void retakeFrom(qsizetype position, const QList<Invoice>& invoices, QList<QUuid>& changed);

    // One per invoice, in stored order.
    std::vector<Entry> m_entries;
};
