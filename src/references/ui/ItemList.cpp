/*
 * Computes what the catalogue screen needs without touching the store: name search, reading and
 * writing of prices, and new items gathered from invoices. Gathering walks the invoices from
 * oldest to newest, keeps one candidate per name and unit, drops those already in the catalogue
 * and sorts the rest. The functions share no state; results depend on the arguments alone.
 */
#include "references/ui/ItemList.h"

#include "references/ui/TypedNumbers.h"
#include "model/DisplayText.h"
#include "model/TextDecoding.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ItemList {

namespace {

// "Болт" in "ШТ" and "болт" in "шт" both give "болт|шт" and so count as one item.
QString itemKey(const QString& name, const QString& unit) {
    return name.toLower() + QLatin1Char('|') + unit.toLower();
}

// The pointers lead into the caller's list and hold only while it is unchanged. The stable sort
// keeps invoices of equal date in stored order, so the later stored one wins in newFromInvoices().
QList<const Invoice*> byDate(const QList<Invoice>& invoices) {
    QList<const Invoice*> ordered;
    for (const Invoice& invoice : invoices) {
        ordered.append(&invoice);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Invoice* a, const Invoice* b) { return a->date < b->date; });
    return ordered;
}

double nonNegative(double value) {
    return value < 0 ? 0.0 : value;
}

} // namespace

QList<Item> rows(const QList<Item>& all, const QString& searchText) {
    const QString query = searchText.toLower();
    QList<Item> shown;
    for (const Item& item : all) {
        if (query.isEmpty() || item.name.toLower().contains(query)) {
            shown.append(item);
        }
    }
    return shown;
}

double addRowPrice(const QString& text) {
    QString cleaned = text;
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    return nonNegative(TypedNumbers::readDecimal(cleaned).value_or(0.0));
}

double editorPrice(const QString& text, double previous) {
    QString cleaned = TextDecoding::trimSpacesAndTabs(text);
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = TypedNumbers::readDecimal(cleaned);
    return value ? nonNegative(*value) : previous;
}

QString priceText(double price) {
    const double whole = std::round(price);
    // 2^63 is the first double beyond a 64-bit integer.
    constexpr double kBeyondInt64 = 9223372036854775808.0;
    // The range is tested before the cast, as converting a double that does not fit is undefined.
    // The lower bound is included because -2^63 fits exactly. So 150.0 gives "150", while 45.125
    // is not whole and takes the decimal branch.
    if (whole == price && whole >= -kBeyondInt64 && whole < kBeyondInt64) {
        return QString::number(qint64(whole));
    }
    return QString::number(price, 'f', DisplayText::priceDecimals(price));
}

QList<Item> newFromInvoices(const AppData& data) {
    QHash<QString, Item> candidates;
    QStringList order;
    for (const Invoice* invoice : byDate(data.invoices)) {
        for (const InvoiceLine& line : invoice->lines) {
            const QString name = line.name.trimmed();
            if (name.isEmpty()) {
                continue;
            }
            Item item;
            item.name = name;
            // The default is filled in before the key is made, so a line without a unit matches a
            // stored item in "шт".
            item.unit = line.unit.isEmpty() ? QStringLiteral("шт") : line.unit;
            item.price = line.price;
            const QString key = itemKey(item.name, item.unit);
            // A hash has no order of its own, so each key is noted at its first appearance.
            if (!candidates.contains(key)) {
                order.append(key);
            }
            // Replaces the earlier candidate whole: a price of 10 in January and 12 in March
            // leaves 12, along with the March spelling of the name.
            candidates.insert(key, item);
        }
    }
    QSet<QString> stored;
    for (const Item& item : data.items) {
        stored.insert(itemKey(item.name, item.unit));
    }
    QList<Item> added;
    for (const QString& key : order) {
        if (!stored.contains(key)) {
            added.append(candidates.value(key));
        }
    }
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    // Digits compare as numbers, which puts "Болт 2" before "Болт 10"; equal names with different
    // units keep the order of first appearance.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(added.begin(), added.end(), [&collator](const Item& a, const Item& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return added;
}

QString fillMessage(qsizetype added) {
    return added > 0 ? QStringLiteral("Добавлено позиций: ") + QString::number(added) + QLatin1Char('.')
                     : QStringLiteral("Все позиции из счетов уже есть в номенклатуре.");
}

void insertAfter(QList<Item>& items, const QUuid& afterId, const Item& copy) {
    const auto at =
        std::find_if(items.begin(), items.end(), [&afterId](const Item& i) { return i.id == afterId; });
    // The end is handled apart, since a position one past it would be invalid for the insert
    // below.
    if (at == items.end()) {
        items.append(copy);
        return;
    }
    items.insert(at + 1, copy);
}

} // namespace ItemList
