#pragma once

// The order of the invoice list, one comparator for every column: the full sort and the placing of
// one changed row both go through it.

#include "app/invoices/InvoiceListModel.h"
#include "model/AppData.h"

#include <QCollatorSortKey>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

namespace InvoiceListOrder {

using Column = InvoiceListModel::Column;

// Texts compared as the list compares names: case-insensitively in the Russian locale; < 0, 0, > 0.
int compareTexts(const QString& a, const QString& b);

// The counterparty's name as the list shows it; empty when there is none.
using NameOf = std::function<QString(const std::optional<QUuid>& counterpartyId)>;

// What the order reads of one invoice, taken once, for every column.
struct Entry {
    QUuid id;
    qint64 dateMs = 0;
    double total = 0.0;
    QString number;
    std::optional<qint64> wholeNumber; // the number, when it is a whole decimal number
    // The number's collation key, made before a sort that compares many numbers; absent, the number
    // is collated where it is compared.
    std::optional<QCollatorSortKey> numberKey;
    InvoiceStatus status = InvoiceStatus::Draft;
    bool hasWaybill = false;
    QString name;    // the counterparty's, as the list shows it
    QString comment; // empty when there is none
    int rank = -1;   // the rank of the sorted column's text among the entries sorted together; -1: none
};
Entry entry(const Invoice& invoice, const NameOf& nameOf);

// The order of one pair in ascending order: < 0 when `a` comes first, 0 when the two compare the same
// (they then keep their stored order). Columns without an order of their own (the filler) order by
// date and then number. Descending is the exact reverse of ascending for every pair that does not
// compare the same.
int compare(const Entry& a, const Entry& b, Column column);
// The same for two invoices.
int compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf);

// Takes what a sort by the column compares many times: the rank of each entry's text of the column
// (the counterparty or the comment) in collation order, texts that collate the same sharing one; the
// collation keys of the numbers where the column compares them.
void prepare(const QList<Entry*>& entries, Column column);

// Sorts `items` by the column of the entry each holds (`entryOf(item)`, a reference to it of a
// const or a mutable item); items that compare the same stand in the order of `positionOf(item)`.
// The order is found over indices: each item is moved once.
template <typename T, typename EntryOf, typename PositionOf>
void sortBy(QList<T>& items, const EntryOf& entryOf, const PositionOf& positionOf, Column column,
            bool ascending) {
    QList<Entry*> entries;
    entries.reserve(items.size());
    std::vector<qsizetype> positions;
    positions.reserve(size_t(items.size()));
    for (T& item : items) {
        entries.append(&entryOf(item));
        positions.push_back(positionOf(item));
    }
    prepare(entries, column);
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byColumn = compare(*entries[a], *entries[b], column);
        if (byColumn != 0) {
            return ascending ? byColumn < 0 : byColumn > 0;
        }
        return positions[size_t(a)] < positions[size_t(b)];
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const qsizetype at : order) {
        sorted.append(std::move(items[at]));
    }
    items = std::move(sorted);
}

// Stable sort by the column.
void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending);
// The counterparties' names as the list shows them, from `data`.
NameOf namesOf(const AppData& data);

} // namespace InvoiceListOrder
