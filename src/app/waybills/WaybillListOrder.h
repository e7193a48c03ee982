#pragma once

// The orders of the waybill list, one per column.

#include "model/AppData.h"

#include <QList>
#include <QString>

#include <compare>

namespace WaybillListOrder {

// Stable sort by the column with that identifier ("number", "cp", "sum", "inv", "pay"; any other, or
// none, by the waybill date). Descending reverses every pair that does not compare the same; such
// pairs keep their order.
void sortRows(QList<Invoice>& rows, const AppData& data, const QString& column, bool ascending);

// The order of sortRows for one pair in ascending order; equivalent when the two compare the same
// (they then keep their stored order).
std::weak_ordering compare(const Invoice& a, const Invoice& b, const AppData& data, const QString& column);

} // namespace WaybillListOrder
