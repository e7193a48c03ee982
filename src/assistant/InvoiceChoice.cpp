/*
 * Works out which stored invoices a waybill or export request refers to, without changing any of
 * them. Both entry points pick by explicit number, by position from the end or by filter, and
 * order the outcome by date and then by number. A waybill request is then split by what can be
 * done with each invoice, while an export request ends as one list. Numbers that match nothing are
 * handed back beside the result.
 */
#include "assistant/AIDocIntents.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// The number read as a whole decimal integer (optional sign, ASCII digits); 0 otherwise.
qint64 numberValue(const QString& number) {
    const qsizetype digitsFrom = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
    if (number.size() == digitsFrom) {
        return 0;
    }
    for (qsizetype i = digitsFrom; i < number.size(); ++i) {
        if (number[i] < u'0' || number[i] > u'9') {
            return 0;
        }
    }
    // More digits than 64 bits can hold make the conversion fail, and the number counts as 0.
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    return ok ? value : 0;
}

// Numbers compare by value, so on one date "9" comes before "10". A number such as "A-7" counts as
// 0 and ties with others like it.
bool byOrder(const Invoice& a, const Invoice& b) {
    if (a.date != b.date) {
        return a.date < b.date;
    }
    return numberValue(a.number) < numberValue(b.number);
}

QList<Invoice> sorted(QList<Invoice> invoices) {
    // The stable sort keeps invoices that tie in their stored order.
    std::stable_sort(invoices.begin(), invoices.end(), byOrder);
    return invoices;
}

QList<Invoice> filtered(const QList<Invoice>& invoices, const std::function<bool(const Invoice&)>& keep) {
    QList<Invoice> kept;
    for (const Invoice& invoice : invoices) {
        if (keep(invoice)) {
            kept.append(invoice);
        }
    }
    return kept;
}

bool ofCounterparty(const Invoice& invoice, const std::optional<QUuid>& cpID) {
    return !cpID || invoice.counterpartyId == cpID;
}

bool isDraft(const Invoice& invoice) {
    return invoice.status == InvoiceStatus::Draft;
}

// The first invoice carrying each number, in the order of the numbers; the others are missing.
QList<Invoice> byNumbers(const QStringList& numbers, const QList<Invoice>& pool, QStringList& missing) {
    QHash<QString, qsizetype> firstWith;
    // Going backwards lets an earlier invoice overwrite a later one with the same number.
    for (qsizetype i = pool.size() - 1; i >= 0; --i) {
        firstWith.insert(pool[i].number, i);
    }
    QList<Invoice> taken;
    for (const QString& number : numbers) {
        const auto it = firstWith.constFind(number);
        if (it == firstWith.cend()) {
            missing.append(number);
        } else {
            taken.append(pool[*it]);
        }
    }
    return taken;
}

// A count below 1 is taken as 1, and a count above the size gives the whole list.
QList<Invoice> lastOf(const QList<Invoice>& ordered, int count) {
    return ordered.mid(std::max<qsizetype>(0, ordered.size() - std::max(1, count)));
}

// Moves the last (or first) `count` invoices of `chosen` to `excluded`.
void exceptEnd(QList<Invoice>& chosen, QList<Invoice>& excluded, std::optional<int> count, bool last) {
    if (!count || *count <= 0) {
        return;
    }
    // With 5 chosen, a count of 2 and `last` set, k is 2 and from is 3, so positions 3 and 4 move.
    const qsizetype k = std::min<qsizetype>(*count, chosen.size());
    const qsizetype from = last ? chosen.size() - k : 0;
    excluded.append(chosen.mid(from, k));
    chosen.remove(from, k);
}

QList<Invoice> chooseAll(const AIDocIntent::Waybill& w, const QList<Invoice>& invoices,
                         QList<Invoice>& excluded) {
    const QSet<QString> excepted(w.except.cbegin(), w.except.cend());
    QList<Invoice> chosen = sorted(filtered(invoices, [&](const Invoice& invoice) {
        return !isDraft(invoice) && !excepted.contains(invoice.number) && ofCounterparty(invoice, w.cpID);
    }));
    // This looks at the number alone, so a named draft or another counterparty's invoice is listed
    // as excluded too.
    excluded = filtered(invoices, [&](const Invoice& invoice) { return excepted.contains(invoice.number); });
    // The list must be sorted by now. The last go before the first: of 3 invoices with both counts
    // 2, two go from the end and then the one left.
    exceptEnd(chosen, excluded, w.exceptLast, true);
    exceptEnd(chosen, excluded, w.exceptFirst, false);
    return chosen;
}

// Explicit numbers outrank the counterparty and the count, and they may name drafts. The fallback
// leaves drafts out.
QList<Invoice> chooseNamed(const AIDocIntent::Waybill& w, const QList<Invoice>& invoices,
                           QStringList& missing) {
    QList<Invoice> chosen = byNumbers(w.numbers, invoices, missing);
    if (w.numbers.isEmpty() && (w.useLast || w.cpID)) {
        const QList<Invoice> pool = sorted(filtered(invoices, [&](const Invoice& invoice) {
            return !isDraft(invoice) && ofCounterparty(invoice, w.cpID);
        }));
        chosen = lastOf(pool, w.lastCount);
    }
    return chosen;
}

} // namespace

namespace AIDocIntents {

WaybillPlan plan(const AIDocIntent::Waybill& w, const QList<Invoice>& invoices) {
    WaybillPlan result;
    const QList<Invoice> chosen =
        w.all ? chooseAll(w, invoices, result.excluded) : chooseNamed(w, invoices, result.missing);
    QSet<QUuid> seen;
    for (const Invoice& invoice : sorted(chosen)) {
        // A number listed twice brings the same invoice twice; the second is dropped.
        if (seen.contains(invoice.id)) {
            continue;
        }
        seen.insert(invoice.id);
        // Tested first, so a draft that has TORG-12 data still counts as a draft.
        if (isDraft(invoice)) {
            result.drafts.append(invoice);
        } else if (invoice.torg12) {
            result.existing.append(invoice);
        } else {
            result.make.append(invoice);
        }
    }
    return result;
}

ExportTargets exportTargets(const AIDocIntent::Export& e, const QList<Invoice>& invoices) {
    // Both end days are included: a `to` of 5 March takes 23:59 that day but not 00:00 on 6 March.
    // Numbers are looked up in this pool, so one outside the dates is reported missing.
    const QList<Invoice> pool = filtered(invoices, [&e](const Invoice& invoice) {
        return (!e.waybills || invoice.torg12) && ofCounterparty(invoice, e.cpID) &&
               (!e.from || invoice.date >= e.from->startOfDay()) &&
               (!e.to || invoice.date < e.to->addDays(1).startOfDay());
    });
    ExportTargets result;
    if (!e.numbers.isEmpty()) {
        result.list = byNumbers(e.numbers, pool, result.missing);
    } else if (e.useLast) {
        result.list = lastOf(sorted(pool), e.lastCount);
    } else {
        result.list = pool;
    }
    result.list = sorted(result.list);
    return result;
}

} // namespace AIDocIntents
