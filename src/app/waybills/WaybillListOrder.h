#pragma once

// The order of the waybill list, one comparator for every column: the full sort and the placing of
// one changed row both go through it.

#include "app/invoices/InvoiceListOrder.h"
#include "app/waybills/WaybillListModel.h"
#include "model/AppData.h"

#include <QList>

#include <compare>

namespace WaybillListOrder {

using Column = WaybillListModel::Column;
using NameOf = InvoiceListOrder::NameOf;

// The order of one pair in ascending order; equivalent when the two compare the same (they then keep
// their stored order). Columns without an order of their own (the filler) order by the waybill date.
// Descending reverses every pair that does not compare the same.
std::weak_ordering compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf);

// Stable sort by the column.
void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending);

} // namespace WaybillListOrder
