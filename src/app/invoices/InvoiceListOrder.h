#pragma once

// The order of the invoice list, one comparator for every column: the full sort and the placing of
// one changed row both go through it.

#include "app/invoices/InvoiceListModel.h"
#include "model/AppData.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace InvoiceListOrder {

using Column = InvoiceListModel::Column;

// Texts compared as the list compares names: case-insensitively in the Russian locale; < 0, 0, > 0.
int compareTexts(const QString& a, const QString& b);

// The counterparty's name as the list shows it; empty when there is none.
using NameOf = std::function<QString(const std::optional<QUuid>& counterpartyId)>;

// What the order reads of one invoice for one column, taken once.
struct Entry {
    const Invoice* invoice = nullptr;
    qint64 dateMs = 0;
    double total = 0.0;
    QString text;  // the counterparty's name (Cp) or the comment (Comment)
    int rank = -1; // the text's rank among the rows sorted together; -1: the texts are collated
};
Entry entry(const Invoice& invoice, Column column, const NameOf& nameOf);

// The order of one pair in ascending order: < 0 when `a` comes first, 0 when the two compare the same
// (they then keep their stored order). Columns without an order of their own (the filler) order by
// date and then number. Descending is the exact reverse of ascending for every pair that does not
// compare the same.
int compare(const Entry& a, const Entry& b, Column column);
// The same for two invoices.
int compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf);

// Stable sort by the column.
void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending);
// The same over invoices held elsewhere, which are not moved.
void sortRows(QList<const Invoice*>& rows, const NameOf& nameOf, Column column, bool ascending);
// The counterparties' names as the list shows them, from `data`.
NameOf namesOf(const AppData& data);

} // namespace InvoiceListOrder
