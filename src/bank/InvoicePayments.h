#pragma once

// The payments of one invoice as the payments sheet enters them: typed amounts and dates, the rest
// due, the summary line and the status that follows the payments.

#include "model/Enums.h"
#include "model/Invoice.h"

#include <QDate>
#include <QString>

#include <optional>

namespace InvoicePayments {

// A typed amount: spaces (ordinary, no-break, narrow no-break) dropped, "," read as ".", then the
// whole text one finite decimal number; "inf", "nan", overflow and any other character give none.
std::optional<double> readTypedAmount(const QString& text);
// A typed day "dd.MM.yyyy" (one-digit day and month accepted); none when it is no real date.
std::optional<QDate> readTypedDate(const QString& text);

// total − paid sum in kopecks, never below 0.
double restDue(const Invoice& invoice);
// The amount as the amount field offers it: two decimals, a decimal comma, no grouping.
QString amountFieldText(double amount);
// "Оплат нет — ожидается …", "Оплачено полностью: …" or "Оплачено … из …, осталось …".
QString summary(const Invoice& invoice, Currency currency);

// The status after the payments changed: any payment above half a kopeck makes it paid (total reached
// within half a kopeck) or partly paid; without payments a partly paid invoice goes back to issued and
// the other statuses stay.
InvoiceStatus statusFromPayments(const Invoice& invoice);

} // namespace InvoicePayments
