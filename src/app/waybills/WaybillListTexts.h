#pragma once

// What the waybill list shows of an invoice that carries TORG-12 data.

#include "model/Invoice.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace WaybillListTexts {

// The note's own number when it is not empty (blanks count as a number), else the invoice's.
QString wNumber(const Invoice& invoice);
// The note's date when it has one, else the invoice's.
QDateTime waybillDate(const Invoice& invoice);
// The payments by date, those of one date in stored order.
QList<Payment> payList(const Invoice& invoice);
// "оплата 1.02.2026, № 5 от 3.02.2026"; without payment records the legacy paid order, if any.
QString payText(const Invoice& invoice);
// One line per payment: "№ 5 от 3.02.2026 — 1 000,00 ₽"; empty without payment records.
QString payToolTip(const Invoice& invoice, const QString& currencySign);

} // namespace WaybillListTexts
