#pragma once

// The texts of the invoice list's cells, marks and footer.

#include "model/Invoice.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace InvoiceListTexts {

// An amount with the currency sign: "1 234,50 ₽".
QString money(double amount, const QString& currencySign);
// What is still to be received, never below zero.
QString remaining(const Invoice& invoice);
// "Просрочка 5 дн.: срок оплаты 10.03.2025, осталось получить 1 000,00"
QString overdueToolTip(const Invoice& invoice, qint64 days, qint64 defaultDays);
// Whether the payments bear out a partly paid or paid mark; none for drafts and issued invoices.
std::optional<bool> statusBorneOut(const Invoice& invoice);
// The tooltip of a mark the payments do not bear out.
QString statusToolTip(const Invoice& invoice);
// "1 счёт", "2 счета", "5 счетов".
QString countText(qsizetype count);

} // namespace InvoiceListTexts
