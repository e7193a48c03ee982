/*
 * Orders invoices by any column of the list. entry() takes from an invoice what comparisons need,
 * prepare() adds ranks and collation keys for one column, and compare() decides a pair, falling
 * back to slower collation where these are absent. sortRows() runs the whole path through
 * sortBy(), which also handles direction and ties.
 */
#include "app/invoices/InvoiceListOrder.h"

#include "documents/DocumentNumbers.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace InvoiceListOrder {
namespace {

// Built once and shared, so ranks, number keys and direct comparisons follow the same rules and
// cannot disagree.
const QCollator& collator() {
    static const QCollator instance = [] {
        QCollator c{QLocale(QStringLiteral("ru_RU"))};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return instance;
}

template <typename T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// As DocumentNumbers::cmpNumbers orders them, from what the entries took of their numbers.
int byNumber(const Entry& a, const Entry& b) {
    // Whole numbers go by value, so 9 comes before 10. Otherwise the shorter text comes first:
    // "A-9" with 3 characters stands before "A-10" with 4, which plain collation could reverse.
    if (a.wholeNumber && b.wholeNumber) {
        return threeWay(*a.wholeNumber, *b.wholeNumber);
    }
    if (a.number.size() != b.number.size()) {
        return threeWay(a.number.size(), b.number.size());
    }
    // prepare() makes no key for a whole number, so "12" against "A1" is collated directly even
    // during a prepared sort.
    const int order = a.numberKey && b.numberKey ? a.numberKey->compare(*b.numberKey)
                                                 : collator().compare(a.number, b.number);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The arguments are swapped on purpose: the newest comes first in ascending order.
int laterFirst(const Entry& a, const Entry& b) {
    return threeWay(b.dateMs, a.dateMs);
}

const QString& textOf(const Entry& entry, Column column) {
    return column == Column::Cp ? entry.name : entry.comment;
}

int byText(const Entry& a, const Entry& b, Column column) {
    // Ranks mean something only between entries ranked together. Entries fresh from entry() hold
    // -1 and are collated instead.
    if (a.rank >= 0 && b.rank >= 0) {
        return threeWay(a.rank, b.rank);
    }
    const int order = collator().compare(textOf(a, column), textOf(b, column));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Gives each entry the rank of its text of the column in collation order; texts that collate the
// same share one.
void rankTexts(const QList<Entry*>& entries, Column column) {
    std::vector<QString> distinct;
    distinct.reserve(size_t(entries.size()));
    for (const Entry* entry : entries) {
        distinct.push_back(textOf(*entry, column));
    }
    // The first sort goes by code points and only brings equal texts together for unique(), so the
    // costlier collation sort handles each text once.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::sort(distinct.begin(), distinct.end(),
              [](const QString& a, const QString& b) { return collator().compare(a, b) < 0; });
    QHash<QString, int> ranks;
    ranks.reserve(qsizetype(distinct.size()));
    int rank = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
        // Sorted "альфа", "Альфа", "Бета" get ranks 0, 0 and 1, as the first two differ only in
        // case.
        if (i > 0 && collator().compare(distinct[i - 1], distinct[i]) != 0) {
            ++rank;
        }
        ranks.insert(distinct[i], rank);
    }
    for (Entry* entry : entries) {
        entry->rank = ranks.value(textOf(*entry, column));
    }
}

} // namespace

int compareTexts(const QString& a, const QString& b) {
    return collator().compare(a, b);
}

Entry entry(const Invoice& invoice, const NameOf& nameOf) {
    Entry made;
    made.id = invoice.id;
    made.dateMs = invoice.date.toMSecsSinceEpoch();
    made.total = invoice.total();
    made.number = invoice.number;
    made.wholeNumber = DocumentNumbers::wholeNumber(invoice.number);
    made.status = invoice.status;
    made.hasWaybill = invoice.torg12.has_value();
    made.name = nameOf(invoice.counterpartyId);
    made.comment = invoice.comment.value_or(QString());
    return made;
}

void prepare(const QList<Entry*>& entries, Column column) {
    for (Entry* entry : entries) {
        // Ranks from an earlier sort belong to another column or set of entries and would mislead
        // byText().
        entry->rank = -1;
    }
    if (column == Column::Cp || column == Column::Comment) {
        rankTexts(entries, column);
    }
    // Comments are mostly empty, and those order by number.
    if (column == Column::Number || column == Column::Sum || column == Column::Comment) {
        for (Entry* entry : entries) {
            // An existing key is kept, so an entry whose number changes has to be made anew.
            if (!entry->numberKey && !entry->wholeNumber) {
                entry->numberKey = collator().sortKey(entry->number);
            }
        }
    }
}

int compare(const Entry& a, const Entry& b, Column column) {
    switch (column) {
    case Column::Number:
        return byNumber(a, b);
    case Column::Cp:
        return byText(a, b, column);
    case Column::Sum: {
        const int byTotal = threeWay(a.total, b.total);
        return byTotal != 0 ? byTotal : byNumber(a, b);
    }
    case Column::Status: {
        // The stored texts by code points: issued, paid, partly paid, draft.
        const int order = toText(a.status).compare(toText(b.status));
        return order != 0 ? (order < 0 ? -1 : 1) : laterFirst(a, b);
    }
    case Column::Wb: {
        // Without TORG-12 data first.
        const int byPresence = threeWay(a.hasWaybill, b.hasWaybill);
        return byPresence != 0 ? byPresence : laterFirst(a, b);
    }
    case Column::Comment:
        if (a.comment.isEmpty() && b.comment.isEmpty()) {
            return byNumber(a, b);
        }
        // Empty comments come last in ascending order; sortBy() turns the sign round, so they come
        // first in descending order.
        if (a.comment.isEmpty() != b.comment.isEmpty()) {
            return a.comment.isEmpty() ? 1 : -1;
        }
        return byText(a, b, column);
    case Column::Date:
    case Column::Paid:
    case Column::Spacer:
    case Column::ColumnCount:
        break;
    }
    // Paid has no order of its own and is sorted by date here, like the filler column.
    const int byDate = threeWay(a.dateMs, b.dateMs);
    return byDate != 0 ? byDate : byNumber(a, b);
}

int compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf) {
    return compare(entry(a, nameOf), entry(b, nameOf), column);
}

void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending) {
    struct Sorted {
        Entry order;
        Invoice invoice;
        qsizetype position = 0;
    };
    QList<Sorted> sorted;
    sorted.reserve(rows.size());
    for (Invoice& invoice : rows) {
        // Braced initialisers run left to right, so entry() reads the invoice before it is moved
        // from. The size before appending is the row's old position, which settles ties.
        sorted.append({entry(invoice, nameOf), std::move(invoice), sorted.size()});
    }
    sortBy(
        sorted, [](auto& item) -> auto& { return item.order; },
        [](const Sorted& item) { return item.position; }, column, ascending);
    rows.clear();
    for (Sorted& item : sorted) {
        rows.append(std::move(item.invoice));
    }
}

NameOf namesOf(const AppData& data) {
    QHash<QUuid, QString> names;
    for (const Counterparty& cp : data.counterparties) {
        if (!names.contains(cp.id)) {
            names.insert(cp.id, cp.name);
        }
    }
    // The table is captured by value, so the function may outlive `data` but does not see names
    // changed later.
    return [names](const std::optional<QUuid>& id) { return id ? names.value(*id) : QString(); };
}

} // namespace InvoiceListOrder
