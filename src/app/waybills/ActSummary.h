#pragma once

// The act sheet's line on the counterparty's invoices and payments of the period.

#include "model/AppData.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace ActSummary {

// "Счетов за период: 3 на 750,00, оплат: 1 на 250,00 ₽". The period runs from `from`
// up to (not including) one day after `to`, times of day as given. Only the default organisation's non-draft
// invoices dated in it count, and of their payments only those dated in it.
QString line(const AppData& data, const QUuid& counterpartyId, const QDateTime& from, const QDateTime& to);

} // namespace ActSummary
