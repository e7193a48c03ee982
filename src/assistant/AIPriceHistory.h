#pragma once

// The prices a customer was charged on earlier invoices, with line names compared in the normal
// form of AIMatch.

#include "model/Invoice.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace AIMatch {

struct PriceRow {
    QString name; // as written on the newest line that gave the row
    double price = 0.0;

    bool operator==(const PriceRow&) const = default;
};

// The items the customer bought, each with its latest price, the most often bought first; at
// most `limit` rows. Lines priced 0 or less are ignored.
QList<PriceRow> priceHistory(const QList<Invoice>& invoices, const QUuid& cpID, int limit);
// The latest price above 0 that the customer paid for a line whose name equals, contains or is
// contained in the item name.
std::optional<double> lastPrice(const QList<Invoice>& invoices, const QUuid& cpID, const QString& item);

} // namespace AIMatch
