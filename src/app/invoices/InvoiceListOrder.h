#pragma once

// The orders of the invoice list, one per column.

#include "model/AppData.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace InvoiceListOrder {

// Texts compared as the list compares names: case-insensitively in the Russian locale; < 0, 0, > 0.
int compareTexts(const QString& a, const QString& b);

// Stable sort by the column with that identifier ("number", "cp", "sum", "status", "wb",
// "comment"; any other, or none, by date and then number). Descending is the exact reverse of
// ascending for every pair that does not compare the same; such pairs keep their order.
void sortRows(QList<Invoice>& rows, const AppData& data, const QString& column, bool ascending);

// The counterparty's name as the list shows it; empty when there is none.
using NameOf = std::function<QString(const std::optional<QUuid>& counterpartyId)>;

// The order of sortRows for one pair: < 0 when `a` comes first in ascending order, 0 when the two
// compare the same (they then keep their stored order).
int compare(const Invoice& a, const Invoice& b, const QString& column, const NameOf& nameOf);

} // namespace InvoiceListOrder
