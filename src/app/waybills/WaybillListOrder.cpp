#include "app/waybills/WaybillListOrder.h"

#include "app/invoices/InvoiceListOrder.h"
#include "app/waybills/WaybillListTexts.h"
#include "documents/DocumentNumbers.h"

#include <algorithm>
#include <functional>

namespace WaybillListOrder {

namespace {

using Comparator = std::function<std::weak_ordering(const Invoice&, const Invoice&)>;

std::weak_ordering byInvoiceNumber(const Invoice& a, const Invoice& b) {
    return DocumentNumbers::cmpNumbers(a.number, b.number);
}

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

QString counterpartyName(const AppData& data, const Invoice& invoice) {
    if (!invoice.counterpartyId) {
        return {};
    }
    for (const Counterparty& counterparty : data.counterparties) {
        if (counterparty.id == *invoice.counterpartyId) {
            return counterparty.name;
        }
    }
    return {};
}

// Invoices without payment records come after every date.
std::weak_ordering byFirstPayment(const Invoice& a, const Invoice& b) {
    const QList<Payment> pa = WaybillListTexts::payList(a);
    const QList<Payment> pb = WaybillListTexts::payList(b);
    if (pa.isEmpty() || pb.isEmpty()) {
        if (pa.isEmpty() == pb.isEmpty()) {
            return byInvoiceNumber(a, b);
        }
        return pa.isEmpty() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    return thenByNumber(pa.first().date, pb.first().date, a, b);
}

Comparator comparator(const AppData& data, const QString& column) {
    if (column == QLatin1String("number")) {
        return [](const Invoice& a, const Invoice& b) {
            return DocumentNumbers::cmpNumbers(WaybillListTexts::wNumber(a), WaybillListTexts::wNumber(b));
        };
    }
    if (column == QLatin1String("cp")) {
        return [&data](const Invoice& a, const Invoice& b) {
            return InvoiceListOrder::compareTexts(counterpartyName(data, a), counterpartyName(data, b)) <=> 0;
        };
    }
    if (column == QLatin1String("sum")) {
        return [](const Invoice& a, const Invoice& b) { return thenByNumber(a.total(), b.total(), a, b); };
    }
    if (column == QLatin1String("inv")) {
        return byInvoiceNumber;
    }
    if (column == QLatin1String("pay")) {
        return byFirstPayment;
    }
    return [](const Invoice& a, const Invoice& b) {
        return thenByNumber(WaybillListTexts::waybillDate(a), WaybillListTexts::waybillDate(b), a, b);
    };
}

} // namespace

std::weak_ordering compare(const Invoice& a, const Invoice& b, const AppData& data, const QString& column) {
    return comparator(data, column)(a, b);
}

void sortRows(QList<Invoice>& rows, const AppData& data, const QString& column, bool ascending) {
    const Comparator compare = comparator(data, column);
    std::stable_sort(rows.begin(), rows.end(), [&](const Invoice& a, const Invoice& b) {
        const std::weak_ordering order = compare(a, b);
        return ascending ? order < 0 : order > 0;
    });
}

} // namespace WaybillListOrder
