/*
 * Ranks two invoices by one column and sorts whole lists by that rank. compare picks the key;
 * date, sum and payment ties fall through to the invoice number, while the other keys stand alone.
 * Its result is meant for ascending order, and sortRows reads it the other way round for
 * descending.
 */
#include "app/waybills/WaybillListOrder.h"

#include "app/waybills/WaybillListTexts.h"
#include "documents/DocumentNumbers.h"

#include <algorithm>

namespace WaybillListOrder {

namespace {

std::weak_ordering byInvoiceNumber(const Invoice& a, const Invoice& b) {
    return DocumentNumbers::cmpNumbers(a.number, b.number);
}

// Needs only operator< of the key. Two totals of 100 on invoices 5 and 7 are equal both ways, so
// the numbers decide.
template <typename T>
std::weak_ordering thenByNumber(const T& x, const T& y, const Invoice& a, const Invoice& b) {
    if (x < y) {
        return std::weak_ordering::less;
    }
    if (y < x) {
        return std::weak_ordering::greater;
    }
    return byInvoiceNumber(a, b);
}

// Invoices without payment records come after every date.
std::weak_ordering byFirstPayment(const Invoice& a, const Invoice& b) {
    const QList<Payment> pa = WaybillListTexts::payList(a);
    const QList<Payment> pb = WaybillListTexts::payList(b);
    // Handled before first() is called, which needs a non-empty list. A legacy paid order is not a
    // payment record, so such an invoice counts as unpaid here.
    if (pa.isEmpty() || pb.isEmpty()) {
        if (pa.isEmpty() == pb.isEmpty()) {
            return byInvoiceNumber(a, b);
        }
        return pa.isEmpty() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    return thenByNumber(pa.first().date, pb.first().date, a, b);
}

} // namespace

std::weak_ordering compare(const Invoice& a, const Invoice& b, Column column, const NameOf& nameOf) {
    switch (column) {
    case Column::Number:
        return DocumentNumbers::cmpNumbers(WaybillListTexts::wNumber(a), WaybillListTexts::wNumber(b));
    case Column::Cp:
        return InvoiceListOrder::compareTexts(nameOf(a.counterpartyId), nameOf(b.counterpartyId)) <=> 0;
    case Column::Sum:
        return thenByNumber(a.total(), b.total(), a, b);
    case Column::Inv:
        return byInvoiceNumber(a, b);
    case Column::Pay:
        return byFirstPayment(a, b);
    case Column::Date:
    case Column::Spacer:
    case Column::ColumnCount:
        break;
    }
    return thenByNumber(WaybillListTexts::waybillDate(a), WaybillListTexts::waybillDate(b), a, b);
}

void sortRows(QList<Invoice>& rows, const NameOf& nameOf, Column column, bool ascending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const Invoice& a, const Invoice& b) {
        const std::weak_ordering order = compare(a, b, column, nameOf);
        // Both tests are strict, as std::stable_sort requires: a pair that compares equal yields
        // false in either direction.
        return ascending ? order < 0 : order > 0;
    });
}

} // namespace WaybillListOrder
