#pragma once

// Rule-based reading of document requests: waybills, reconciliation acts and XLSX exports of
// existing invoices. A request none of them fits goes to the language model instead.

#include "assistant/AIDocIntent.h"
#include "model/Counterparty.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AIDocIntents {

// The first and last day of a period; the last day counts whole.
struct Period {
    QDate from;
    QDate to;

    bool operator==(const Period&) const = default;
};

// What the request (as the user wrote it) asks for; none when it is no document request. The
// counterparty is looked for among `counterparties`; periods without a year count back from `today`.
std::optional<AIDocIntent> detect(const QString& request, const QList<Counterparty>& counterparties,
                                  const QDate& today);
// The invoices a waybill request names.
AIDocIntent::Waybill waybillTargets(const QString& text, const QList<Counterparty>& counterparties);
// The numbers written next to an invoice keyword ("счёт", "№", "#"), in order, without repeats.
QStringList invoiceNumbers(const QString& s);
// The period a lower-cased request names, resolved against `today`.
std::optional<Period> parsePeriod(const QString& t, const QDate& today);

// The invoices of a waybill request among all invoices (in stored order).
WaybillPlan plan(const AIDocIntent::Waybill& w, const QList<Invoice>& invoices);
// The invoices of an export request, ordered by date and number.
ExportTargets exportTargets(const AIDocIntent::Export& e, const QList<Invoice>& invoices);

} // namespace AIDocIntents
