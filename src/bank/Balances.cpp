/*
 * Folds invoices into one settlement row per counterparty, then sums and words the result. rows()
 * sends each non-draft invoice through add(), which only accumulates raw sums; debt() and owe()
 * are derived from them on demand as the two signs of shipped minus paid, so at most one is above
 * zero. totals() and footer() work on whatever rows they are given, so after a search they cover
 * just the narrowed list.
 */
#include "bank/Balances.h"

#include "bank/InvoicePayments.h"
#include "model/DisplayText.h"
#include "model/Money.h"
#include "model/TextDecoding.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace Balances {

namespace {

double positiveKopecks(double amount) {
    const double rounded = roundKopecks(amount);
    return rounded < 0 ? 0.0 : rounded;
}

// An id that matches no stored counterparty gets the same placeholder as no id at all, but its row
// stays separate because rows() groups by id, not by name.
QString nameOf(const AppData& data, const std::optional<QUuid>& id) {
    if (id) {
        for (const Counterparty& counterparty : data.counterparties) {
            if (counterparty.id == *id) {
                return counterparty.name;
            }
        }
    }
    return QStringLiteral("— без контрагента —");
}

// Payments count before the torg12 test, so money received ahead of shipment shows up as owe. An
// invoice of 1000 with 400 paid gives owe 400 without torg12, and debt 600 with it.
void add(Row& row, const Invoice& invoice, const QDateTime& now) {
    const double total = invoice.total();
    row.invoiced += total;
    row.paid += invoice.paidSum();
    if (!invoice.torg12) {
        return;
    }
    row.shipped += total;
    // The term runs from the invoice's own time of day: dated the 1st at 10:00 with 5 days, it is
    // overdue once the 6th at 10:00 has passed. Without payment terms an invoice is never overdue.
    if (invoice.paymentTermsDays && invoice.date.toLocalTime().addDays(*invoice.paymentTermsDays) < now) {
        // Clamped per invoice, so one paid 1200 of 1000 adds 0 instead of hiding another invoice's
        // arrears.
        row.overdue += positiveKopecks(total - invoice.paidSum());
    }
}

} // namespace

double Row::debt() const {
    return positiveKopecks(shipped - paid);
}

double Row::owe() const {
    return positiveKopecks(paid - shipped);
}

QList<Row> rows(const AppData& data, const QDateTime& now, const QString& search) {
    QList<Row> result;
    // Keyed by the counterparty id; invoices without one share the null key.
    QHash<QUuid, qsizetype> rowOf;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.status == InvoiceStatus::Draft) {
            continue;
        }
        const QUuid key = invoice.counterpartyId.value_or(QUuid());
        auto found = rowOf.constFind(key);
        if (found == rowOf.constEnd()) {
            Row row;
            row.cpId = invoice.counterpartyId;
            row.name = nameOf(data, invoice.counterpartyId);
            result.append(row);
            // An index is kept, not a pointer, because a later append may move the rows.
            found = rowOf.insert(key, result.size() - 1);
        }
        add(result[*found], invoice, now);
    }
    const QString needle = TextDecoding::trimSpacesAndTabs(search).toLower();
    if (!needle.isEmpty()) {
        // Runs after the sums are complete, so it drops whole rows and never changes an amount.
        // Rows without a counterparty can be found by their placeholder text.
        result.removeIf([&](const Row& row) { return !row.name.toLower().contains(needle); });
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&](const Row& a, const Row& b) {
        const double debtA = a.debt();
        const double debtB = b.debt();
        if (debtA != debtB) {
            return debtA > debtB;
        }
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

Totals totals(const QList<Row>& rows) {
    Totals sum;
    for (const Row& row : rows) {
        sum.invoiced += row.invoiced;
        sum.shipped += row.shipped;
        sum.paid += row.paid;
        sum.debt += row.debt();
        sum.overdue += row.overdue;
        sum.owe += row.owe();
    }
    return sum;
}

QString footer(const Totals& totals, Currency currency) {
    const QString sign = QLatin1Char(' ') + currencySymbol(currency);
    auto money = [&](double amount) { return DisplayText::fmtMoney(amount) + sign; };
    return QStringLiteral("Итого: выставлено ") + money(totals.invoiced) + QStringLiteral(", отгружено ") +
           money(totals.shipped) + QStringLiteral(", оплачено ") + money(totals.paid) +
           QStringLiteral(", должны нам ") + money(totals.debt) + QStringLiteral(", из них просрочен ") +
           money(totals.overdue) + QStringLiteral(", мы должны ") + money(totals.owe) + QStringLiteral(".");
}

} // namespace Balances
