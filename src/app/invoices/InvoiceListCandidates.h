#pragma once

#include "app/invoices/InvoiceListFilter.h"
#include "app/invoices/InvoiceListModel.h"
#include "app/invoices/InvoiceListOrder.h"
#include "app/invoices/InvoiceSearchTexts.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Store;

// Every invoice the filters other than the search let through, in the list's order, with what the
// order compares and the texts the search is matched against, each taken once: a search lists a part
// of them without sorting anew, a sort orders them without taking anything anew.
class InvoiceListCandidates {
public:
    // The list's order: by a column, ascending or descending; invoices that compare the same stand in
    // stored order.
    struct Order {
        InvoiceListModel::Column column = InvoiceListModel::Date;
        bool ascending = false;
    };

    struct Candidate {
        InvoiceListOrder::Entry order;
        std::optional<QUuid> counterpartyId;
        InvoiceSearchTexts::Ids texts;
        qsizetype storedAt = 0; // where the invoice stood among the stored ones when last sorted
        InvoiceListRow row() const;
    };

    // Whether `a` stands before `b` in the order, ties as their positions in `store` order them.
    static bool before(const InvoiceListOrder::Entry& a, const InvoiceListOrder::Entry& b, Order order,
                       const Store& store);

    // Takes every invoice of `data` that passes, and sorts them.
    void reset(const AppData& data, const InvoiceListFilter::Matcher& passes,
               const InvoiceListOrder::NameOf& nameOf, Order order);
    // Puts each of these invoices as `store` holds it now among the others, which must be as stored
    // and in the order, or takes it out when it is gone or does not pass.
    void place(const QList<QUuid>& ids, const Store& store, const InvoiceListFilter::Matcher& passes,
               const InvoiceListOrder::NameOf& nameOf, Order order);
    // Sorts anew by the order, ties as their positions in `store` order them (none without a store).
    void sort(const Store* store, Order order);

    const QList<Candidate>& all() const { return m_candidates; }
    // Which candidates hold the lower-cased `search`; valid until the candidates change.
    InvoiceSearchTexts::Found find(const QString& search) const { return m_texts.find(search); }
    // The rows of the candidates that hold the lower-cased `search`, in order.
    QList<InvoiceListRow> rowsMatching(const QString& search) const;

private:
    void sortByStoredAt(Order order);

    QList<Candidate> m_candidates;
    InvoiceSearchTexts m_texts; // of the candidates
};
