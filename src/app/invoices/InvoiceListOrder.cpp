#include "app/invoices/InvoiceListOrder.h"

#include "documents/DocumentNumbers.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace InvoiceListOrder {
namespace {

const QCollator& collator() {
    static const QCollator instance = [] {
        QCollator c{QLocale(QStringLiteral("ru_RU"))};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return instance;
}

int sign(std::weak_ordering order) {
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

template <typename T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int byNumber(const Entry& a, const Entry& b) {
    return sign(DocumentNumbers::cmpNumbers(a.invoice->number, b.invoice->number));
}

int laterFirst(const Entry& a, const Entry& b) {
    return threeWay(b.dateMs, a.dateMs);
}

int byText(const Entry& a, const Entry& b) {
    if (a.rank >= 0 && b.rank >= 0) {
        return threeWay(a.rank, b.rank);
    }
    const int order = collator().compare(a.text, b.text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Gives each entry the rank of its text in collation order; texts that collate the same share one.
void rankTexts(std::vector<Entry>& entries) {
    std::vector<QString> distinct;
    distinct.reserve(entries.size());
    for (const Entry& entry : entries) {
        distinct.push_back(entry.text);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::sort(distinct.begin(), distinct.end(),
              [](const QString& a, const QString& b) { return collator().compare(a, b) < 0; });
    QHash<QString, int> ranks;
    ranks.reserve(qsizetype(distinct.size()));
    int rank = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
        if (i > 0 && collator().compare(distinct[i - 1], distinct[i]) != 0) {
            ++rank;
        }
        ranks.insert(distinct[i], rank);
    }
    for (Entry& entry : entries) {
        entry.rank = ranks.value(entry.text);
    }
}

} // namespace

int compareTexts(const QString& a, const QString& b) {
    return collator().compare(a, b);
}

Entry entry(const Invoice& invoice, Column column, const NameOf& nameOf) {
    Entry made;
    made.invoice = &invoice;
    made.dateMs = invoice.date.toMSecsSinceEpoch();
    if (column == Column::Sum) {
        made.total = invoice.total();
    } else if (column == Column::Cp) {
        made.text = nameOf(invoice.counterpartyId);
    } else if (column == Column::Comment) {
        made.text = invoice.comment.value_or(QString());
    }
    return made;
}

int compare(const Entry& a, const Entry& b, Column column) {
    switch (column) {
    case Column::Number:
        return byNumber(a, b);
    case Column::Cp:
        return byText(a, b);
    case Column::Sum: {
        const int byTotal = threeWay(a.total, b.total);
        return byTotal != 0 ? byTotal : byNumber(a, b);
    }
    case Column::Status: {
        // The stored texts by code points: issued, paid, partly paid, draft.
        const int order = toText(a.invoice->status).compare(toText(b.invoice->status));
        return order != 0 ? (order < 0 ? -1 : 1) : laterFirst(a, b);
    }
    case Column::Wb: {
        // Without TORG-12 data first.
        const int byPresence = threeWay(a.invoice->torg12.has_value(), b.invoice->torg12.has_value());
        return byPresence != 0 ? byPresence : laterFirst(a, b);
    }
    case Column::Comment:
        if (a.text.isEmpty() && b.text.isEmpty()) {
            return byNumber(a, b);
        }
        if (a.text.isEmpty() != b.text.isEmpty()) {
            return a.text.isEmpty() ? 1 : -1;
        }
        return byText(a, b);
    case Column::Date:
    case Column::Paid:
    case Column::Spacer:
    case Column::ColumnCount:
        break;
    }
    const int byDate = threeWay(a.dateMs, b.dateMs);
    return byDate != 0 ? byDate : byNumber(a, b);
}

int compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf) {
    return compare(entry(a, column, nameOf), entry(b, column, nameOf), column);
}

void sortRows(QList<const Invoice*>& rows, const NameOf& nameOf, Column column, bool ascending) {
    std::vector<Entry> entries;
    entries.reserve(size_t(rows.size()));
    for (const Invoice* invoice : std::as_const(rows)) {
        entries.push_back(entry(*invoice, column, nameOf));
    }
    if (column == Column::Cp || column == Column::Comment) {
        rankTexts(entries);
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int order = compare(a, b, column);
        return ascending ? order < 0 : order > 0;
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        rows[qsizetype(i)] = entries[i].invoice;
    }
}

void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending) {
    QList<const Invoice*> order;
    order.reserve(rows.size());
    Invoice* stored = rows.data(); // its own copy: the invoices are moved out below
    for (qsizetype i = 0; i < rows.size(); ++i) {
        order.append(&stored[i]);
    }
    sortRows(order, nameOf, column, ascending);
    QList<Invoice> sorted;
    sorted.reserve(rows.size());
    for (const Invoice* invoice : std::as_const(order)) {
        sorted.append(std::move(*const_cast<Invoice*>(invoice)));
    }
    rows = std::move(sorted);
}

NameOf namesOf(const AppData& data) {
    QHash<QUuid, QString> names;
    for (const Counterparty& cp : data.counterparties) {
        if (!names.contains(cp.id)) {
            names.insert(cp.id, cp.name);
        }
    }
    return [names](const std::optional<QUuid>& id) { return id ? names.value(*id) : QString(); };
}

} // namespace InvoiceListOrder
