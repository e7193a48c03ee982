#include "app/invoices/InvoiceListOrder.h"

#include "documents/DocumentNumbers.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <functional>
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

// The rank of each text in collation order; texts that collate the same share a rank.
QHash<QString, int> collationRanks(const QList<QString>& texts) {
    std::vector<QString> distinct(texts.cbegin(), texts.cend());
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
    return ranks;
}

// What the comparators read of one row, computed once per sort.
struct RowKey {
    Invoice* invoice = nullptr;
    qint64 dateMs = 0;
    double total = 0.0;
    int text = 0; // rank of the column's text: counterparty name, comment or status
    bool empty = false;
};

using Comparator = std::function<int(const RowKey&, const RowKey&)>;

int byNumber(const RowKey& a, const RowKey& b) {
    return sign(DocumentNumbers::cmpNumbers(a.invoice->number, b.invoice->number));
}

int laterFirst(const RowKey& a, const RowKey& b) {
    return threeWay(b.dateMs, a.dateMs);
}

QString counterpartyName(const QHash<QUuid, QString>& names, const Invoice& invoice) {
    return invoice.counterpartyId ? names.value(*invoice.counterpartyId) : QString();
}

// Fills the column's own part of the keys and gives its comparator.
Comparator prepare(const QString& column, std::vector<RowKey>& keys, const AppData& data) {
    if (column == QLatin1String("number")) {
        return byNumber;
    }
    if (column == QLatin1String("cp")) {
        QHash<QUuid, QString> names;
        for (const Counterparty& cp : data.counterparties) {
            if (!names.contains(cp.id)) {
                names.insert(cp.id, cp.name);
            }
        }
        QList<QString> texts;
        for (const RowKey& key : keys) {
            texts.append(counterpartyName(names, *key.invoice));
        }
        const QHash<QString, int> ranks = collationRanks(texts);
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].text = ranks.value(texts[qsizetype(i)]);
        }
        return [](const RowKey& a, const RowKey& b) { return threeWay(a.text, b.text); };
    }
    if (column == QLatin1String("sum")) {
        for (RowKey& key : keys) {
            key.total = key.invoice->total();
        }
        return [](const RowKey& a, const RowKey& b) {
            const int byTotal = threeWay(a.total, b.total);
            return byTotal != 0 ? byTotal : byNumber(a, b);
        };
    }
    if (column == QLatin1String("status")) {
        for (RowKey& key : keys) {
            key.text = int(key.invoice->status);
        }
        return [](const RowKey& a, const RowKey& b) {
            // The stored texts by code points: issued, paid, partly paid, draft.
            const int byText = toText(InvoiceStatus(a.text)).compare(toText(InvoiceStatus(b.text)));
            return byText != 0 ? (byText < 0 ? -1 : 1) : laterFirst(a, b);
        };
    }
    if (column == QLatin1String("wb")) {
        for (RowKey& key : keys) {
            key.empty = !key.invoice->torg12.has_value();
        }
        return [](const RowKey& a, const RowKey& b) {
            // Without TORG-12 data first.
            const int byPresence = threeWay(!a.empty, !b.empty);
            return byPresence != 0 ? byPresence : laterFirst(a, b);
        };
    }
    if (column == QLatin1String("comment")) {
        QList<QString> texts;
        for (RowKey& key : keys) {
            texts.append(key.invoice->comment.value_or(QString()));
            key.empty = texts.constLast().isEmpty();
        }
        const QHash<QString, int> ranks = collationRanks(texts);
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].text = ranks.value(texts[qsizetype(i)]);
        }
        return [](const RowKey& a, const RowKey& b) {
            if (a.empty && b.empty) {
                return byNumber(a, b);
            }
            if (a.empty != b.empty) {
                return a.empty ? 1 : -1;
            }
            return threeWay(a.text, b.text);
        };
    }
    return [](const RowKey& a, const RowKey& b) {
        const int byDate = threeWay(a.dateMs, b.dateMs);
        return byDate != 0 ? byDate : byNumber(a, b);
    };
}

} // namespace

int compareTexts(const QString& a, const QString& b) {
    return collator().compare(a, b);
}

int compare(const Invoice& a, const Invoice& b, const QString& column, const NameOf& nameOf) {
    const auto number = [&] { return sign(DocumentNumbers::cmpNumbers(a.number, b.number)); };
    const auto laterDateFirst = [&] {
        return threeWay(b.date.toMSecsSinceEpoch(), a.date.toMSecsSinceEpoch());
    };
    const auto collated = [](const QString& x, const QString& y) {
        const int order = collator().compare(x, y);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    };
    if (column == QLatin1String("number")) {
        return number();
    }
    if (column == QLatin1String("cp")) {
        return collated(nameOf(a.counterpartyId), nameOf(b.counterpartyId));
    }
    if (column == QLatin1String("sum")) {
        const int byTotal = threeWay(a.total(), b.total());
        return byTotal != 0 ? byTotal : number();
    }
    if (column == QLatin1String("status")) {
        const int byText = toText(a.status).compare(toText(b.status));
        return byText != 0 ? (byText < 0 ? -1 : 1) : laterDateFirst();
    }
    if (column == QLatin1String("wb")) {
        const int byPresence = threeWay(a.torg12.has_value(), b.torg12.has_value());
        return byPresence != 0 ? byPresence : laterDateFirst();
    }
    if (column == QLatin1String("comment")) {
        const QString x = a.comment.value_or(QString());
        const QString y = b.comment.value_or(QString());
        if (x.isEmpty() && y.isEmpty()) {
            return number();
        }
        if (x.isEmpty() != y.isEmpty()) {
            return x.isEmpty() ? 1 : -1;
        }
        return collated(x, y);
    }
    const int byDate = threeWay(a.date.toMSecsSinceEpoch(), b.date.toMSecsSinceEpoch());
    return byDate != 0 ? byDate : number();
}

void sortRows(QList<Invoice>& rows, const AppData& data, const QString& column, bool ascending) {
    std::vector<RowKey> keys(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        keys[size_t(i)].invoice = &rows[i];
        keys[size_t(i)].dateMs = rows[i].date.toMSecsSinceEpoch();
    }
    const Comparator compare = prepare(column, keys, data);
    std::stable_sort(keys.begin(), keys.end(), [&](const RowKey& a, const RowKey& b) {
        const int order = compare(a, b);
        return ascending ? order < 0 : order > 0;
    });
    QList<Invoice> sorted;
    sorted.reserve(rows.size());
    for (const RowKey& key : keys) {
        sorted.append(std::move(*key.invoice));
    }
    rows = std::move(sorted);
}

} // namespace InvoiceListOrder
