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

// What the order of the screen reads of one expense, taken once.
struct Entry {
    const Expense* expense = nullptr;
    qint64 msecs = 0; // the date; undated ones last
};
Entry entry(const Expense& expense);
// The order of the screen: newest first, then by order number as text, descending; < 0 when `a` comes
// first, 0 when the two compare the same (they then keep their stored order).
int compare(const Entry& a, const Entry& b);
// Whether the expense is listed for that category (all for kAllCategories) and search text.
bool listed(const Expense& expense, const QString& category, const QString& searchText);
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
