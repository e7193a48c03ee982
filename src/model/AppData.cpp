/*
 * Finds the organization to use for an id, and rids the loaded data of infinite and NaN numbers.
 * The clean-up walks each list with a pair of functions, a test and a fix, and touches just the
 * elements that fail the test. Invoices are handled apart from the rest, so a caller can clean one
 * invoice, everything except the invoices, or the whole data.
 */
#include "model/AppData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/Money.h"

namespace {

// The result points into the list, so it holds only while the list is neither changed nor
// destroyed. Null stands for both no id and an id not found.
const Organization* findOrganization(const QList<Organization>& list, const std::optional<QUuid>& id) {
    if (!id) {
        return nullptr;
    }
    for (const Organization& org : list) {
        if (org.id == *id) {
            return &org;
        }
    }
    return nullptr;
}

void makeFinite(double& value) {
    value = finiteOr(value);
}

void makeFinite(OverlaySettings& overlay) {
    // The list holds pointers to the fields, so the loop changes the overlay itself and not copies
    // of its numbers.
    for (double* value :
         {&overlay.widthMM, &overlay.offsetXMM, &overlay.offsetYMM, &overlay.opacity, &overlay.rotationDeg}) {
        makeFinite(*value);
    }
}

// Writes to a list only where an element holds a number that is not finite: a list shared with a
// copy (the store's snapshot of payments, a window's copy of the invoices) stays shared.
template <typename T, typename Finite, typename Fix>
void fixWhereNotFinite(QList<T>& list, const Finite& finite, const Fix& fix) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The test reads through as_const because the plain list[i] detaches a shared list. With
        // three elements and a NaN in the second, only list[1] is reached for writing, and that
        // one access makes the list's own copy.
        if (!finite(std::as_const(list)[i])) {
            fix(list[i]);
        }
    }
}

bool lineFinite(const InvoiceLine& line) {
    return std::isfinite(line.qty) && std::isfinite(line.price);
}

bool paymentFinite(const Payment& payment) {
    return std::isfinite(payment.amount);
}

} // namespace

bool isFinite(const Invoice& invoice) {
    // An invoice with no lines and no payments list is finite, since all_of is true for an empty
    // range.
    return std::all_of(invoice.lines.cbegin(), invoice.lines.cend(), lineFinite) &&
           (!invoice.payments ||
            std::all_of(invoice.payments->cbegin(), invoice.payments->cend(), paymentFinite));
}

void replaceNonFinite(Invoice& invoice) {
    // A finite invoice returns before any of its lists is opened for writing.
    if (isFinite(invoice)) {
        return;
    }
    fixWhereNotFinite(invoice.lines, lineFinite, [](InvoiceLine& line) {
        makeFinite(line.qty);
        makeFinite(line.price);
    });
    if (invoice.payments) {
        fixWhereNotFinite(*invoice.payments, paymentFinite,
                          [](Payment& payment) { makeFinite(payment.amount); });
    }
}

// Falls back in steps: the organization with this id, then the default one, then the single
// organization field, so there is always a result. A missing id and one whose organization is gone
// are treated alike. The reference is into this object and must not outlive it or a change to its
// list.
const Organization& AppData::organizationFor(const std::optional<QUuid>& id) const {
    if (const Organization* org = findOrganization(organizations, id)) {
        return *org;
    }
    if (const Organization* org = findOrganization(organizations, defaultOrganizationId)) {
        return *org;
    }
    return organization;
}

void replaceNonFinite(AppData& data) {
    // isFinite serves as the test, so invoices whose numbers are all finite are not written to and
    // the list stays shared when none needs a fix.
    fixWhereNotFinite(data.invoices, isFinite, [](Invoice& invoice) { replaceNonFinite(invoice); });
    replaceNonFiniteBesideInvoices(data);
}

// Leaves the invoices untouched, for a caller that deals with them separately. Expenses and bank
// days are optional, and an absent list stays absent rather than becoming empty.
void replaceNonFiniteBesideInvoices(AppData& data) {
    fixWhereNotFinite(
        data.items, [](const Item& item) { return std::isfinite(item.price); },
        [](Item& item) { makeFinite(item.price); });
    if (data.expenses) {
        fixWhereNotFinite(
            *data.expenses, [](const Expense& expense) { return std::isfinite(expense.amount); },
            [](Expense& expense) { makeFinite(expense.amount); });
    }
    if (data.bankDays) {
        fixWhereNotFinite(
            *data.bankDays,
            [](const BankDay& day) {
                // One bad number is enough to select the day; the fix then passes over all four,
                // and finite ones keep their value.
                return std::isfinite(day.start) && std::isfinite(day.income) && std::isfinite(day.expense) &&
                       std::isfinite(day.end);
            },
            [](BankDay& day) {
                for (double* value : {&day.start, &day.income, &day.expense, &day.end}) {
                    makeFinite(*value);
                }
            });
    }
    // The overlays are plain members and not a shared list, so they are written without a test
    // first.
    for (OverlaySettings* overlay : {&data.settings.stamp, &data.settings.signature, &data.settings.logo}) {
        makeFinite(*overlay);
    }
}
