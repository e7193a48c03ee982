/*
 * Reads a customer's past prices out of the stored invoices. Both public functions go through
 * walkPricedLines, which visits that customer's lines priced above 0 from the latest invoice back
 * and stops when the visitor returns false. priceHistory visits them all to count repeats, while
 * lastPrice stops at the first fitting name.
 */
#include "assistant/AIPriceHistory.h"

#include "assistant/AIMatch.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

// The customer's invoices, latest date first; equal dates keep their stored order.
QList<Invoice> customerInvoices(const QList<Invoice>& invoices, const QUuid& cpID) {
    QList<Invoice> own;
    for (const Invoice& invoice : invoices) {
        if (invoice.counterpartyId == cpID) {
            own.append(invoice);
        }
    }
    std::stable_sort(own.begin(), own.end(),
                     [](const Invoice& a, const Invoice& b) { return a.date > b.date; });
    return own;
}

// Calls `visit` with the normal form of each priced line, newest first, until it returns false.
void walkPricedLines(const QList<Invoice>& invoices, const QUuid& cpID,
                     const std::function<bool(const InvoiceLine&, const QString& key)>& visit) {
    for (const Invoice& invoice : customerInvoices(invoices, cpID)) {
        for (const InvoiceLine& line : invoice.lines) {
            if (line.price > 0 && !visit(line, AIMatch::norm(line.name))) {
                return;
            }
        }
    }
}

} // namespace

namespace AIMatch {

QList<PriceRow> priceHistory(const QList<Invoice>& invoices, const QUuid& cpID, int limit) {
    struct Counted {
        PriceRow row;
        int count = 0;
    };
    QList<Counted> rows;
    // Holds positions in rows, not pointers, because rows may reallocate as it grows.
    QHash<QString, qsizetype> rowOfKey;
    walkPricedLines(invoices, cpID, [&](const InvoiceLine& line, const QString& key) {
        if (key.isEmpty()) {
            return true;
        }
        const auto found = rowOfKey.constFind(key);
        if (found == rowOfKey.cend()) {
            rowOfKey.insert(key, rows.size());
            // The walk runs newest first, so the first sighting fixes name and price and a later
            // one only raises the count: 12, then 10 from an older invoice, give one row with 12
            // and count 2.
            rows.append({{line.name, line.price}, 1});
        } else {
            ++rows[*found].count;
        }
        return true;
    });
    // Stable, so items bought equally often stay in the order of their latest purchase.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Counted& a, const Counted& b) { return a.count > b.count; });
    QList<PriceRow> result;
    for (qsizetype i = 0; i < rows.size() && i < limit; ++i) {
        result.append(rows[i].row);
    }
    return result;
}

std::optional<double> lastPrice(const QList<Invoice>& invoices, const QUuid& cpID, const QString& item) {
    const QString q = norm(item);
    if (q.isEmpty()) {
        return std::nullopt;
    }
    std::optional<double> price;
    walkPricedLines(invoices, cpID, [&](const InvoiceLine& line, const QString& n) {
        // Every string contains the empty one, so without the isEmpty test a line whose name
        // normalises to nothing would match.
        if (n == q || n.contains(q) || (!n.isEmpty() && q.contains(n))) {
            price = line.price;
            return false;
        }
        return true;
    });
    return price;
}

} // namespace AIMatch
