#pragma once

// The periods the reconciliation-act sheet offers and suggests, in whole local days.

#include "model/Invoice.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ActPeriods {

struct Period {
    QString title;
    QDate from;
    QDate to; // the last day, included

    bool operator==(const Period&) const = default;
};

// The quarters of today's year up to the current one (marked "  (текущий)"), then the whole year.
QList<Period> presets(const QDate& today);

// The index of the first period running exactly from `from` to `to`; none when no period does.
std::optional<int> matching(const QList<Period>& periods, const QDate& from, const QDate& to);

struct Span {
    QDate from;
    QDate to;
    bool operator==(const Span&) const = default;
};
// From the first day of the month of the counterparty's earliest non-draft invoice or payment to the
// last day of the month of the latest one, but never past today; none without such documents.
std::optional<Span> suggested(const QList<Invoice>& invoices, const QUuid& counterpartyId,
                              const QDate& today);

} // namespace ActPeriods
