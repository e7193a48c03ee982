#pragma once

// What the expenses screen and the expense form compute: the filter, the order, the totals line and
// the reading of the form.

#include "model/AppData.h"
#include "model/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace ExpenseList {

inline const QString kAllCategories = QStringLiteral("Все статьи");

bool isNotExpense(const QString& category);
// The expenses of that category (all for kAllCategories) whose payee, purpose, order number or
// category contains the trimmed search text in any case; newest first, then by order number as text,
// descending; ties in stored order.
QList<Expense> rows(const QList<Expense>& all, const QString& category, const QString& searchText);
// "Показано … Всего расходов: … не расходы (свой вывод и возвраты): …".
QString totalsText(const QList<Expense>& shown, const QList<Expense>& all);

// The texts of the expense form.
struct FormText {
    QString date;
    QString amount;
    QString payee;
    QString inn;
    QString category;
    QString orderNumber;
    QString purpose;
    QString note;
};
struct FormError {
    enum class Field { Payee, Amount, Date };
    Field field = Field::Payee;
    QString message;
};
// The amount as typed: spaces, no-break and narrow no-break spaces dropped, "," read as "."; none
// when that is not a finite number.
std::optional<double> readAmount(const QString& text);
// "dd.MM.yyyy" (one-digit day and month allowed) at local midnight; none otherwise.
std::optional<QDateTime> readDate(const QString& text);
// The new expense, or the first problem: no payee, no amount above 0, a date that does not read.
// An empty date is `now`; the counterparty is left for the caller.
Result<Expense, FormError> readForm(const FormText& form, const QDateTime& now);

} // namespace ExpenseList
