#pragma once

// Mutual settlements: per counterparty what was invoiced, shipped and paid, and who owes whom.

#include "model/AppData.h"
#include "model/Enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace Balances {

struct Row {
    // Shared by the row's invoices; none for invoices without a counterparty.
    std::optional<QUuid> cpId;
    QString name;
    double invoiced = 0.0;
    double shipped = 0.0;
    double paid = 0.0;
    double overdue = 0.0;

    // What they owe us for goods shipped (never below 0), and what we owe them for money received.
    double debt() const;
    double owe() const;

    bool operator==(const Row&) const = default;
};

struct Totals {
    double invoiced = 0.0;
    double shipped = 0.0;
    double paid = 0.0;
    double debt = 0.0;
    double overdue = 0.0;
    double owe = 0.0;
};

// One row per counterparty of the non-draft invoices, narrowed to names containing `search` (trimmed,
// any case), largest debt first, then by name.
QList<Row> rows(const AppData& data, const QDateTime& now, const QString& search);
// Each row's own debt and owe add up: one counterparty's overpayment does not cover another's debt.
Totals totals(const QList<Row>& rows);
QString footer(const Totals& totals, Currency currency);

} // namespace Balances
