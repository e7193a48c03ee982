/*
 * Turns stored expenses into the sorted rows and the totals line, and typed text into a new
 * expense. rows() filters first, then sorts light entries by compare(), newest first, and copies
 * the records out at the end; listed() applies the same test to a single expense. An Entry points
 * at its expense instead of holding it, so the source list must stay alive and unchanged while
 * entries are in use. readForm() checks payee, amount and date in that order and returns the first
 * failure together with its field.
 */
#include "references/ui/ExpenseList.h"

#include "bank/ExpensePlan.h"
#include "model/DisplayText.h"
#include "references/ui/TypedNumbers.h"
#include "model/TextDecoding.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ExpenseList {

namespace {

struct Sum {
    double amount = 0;
    int count = 0;
    void add(const Expense& e) {
        amount += e.amount;
        ++count;
    }
};

// `query` must arrive trimmed and in lower case: the branch for queries with a space lowers only
// the joined text.
bool matches(const Expense& e, const QString& query) {
    if (query.isEmpty()) {
        return true;
    }
    // Without a space the query cannot reach across the joining blanks, so the fields are searched
    // one by one, without building and lower-casing a text per expense.
    if (!query.contains(QLatin1Char(' '))) {
        for (const QString* field : {&e.payeeName, &e.purpose, &e.orderNumber, &e.category}) {
            if (field->contains(query, Qt::CaseInsensitive)) {
                return true;
            }
        }
        return false;
    }
    // Joining lets a query span neighbouring fields: "ромашка аренда" finds the payee "ООО
    // Ромашка" with the purpose "Аренда офиса".
    const QString haystack = e.payeeName + QLatin1Char(' ') + e.purpose + QLatin1Char(' ') + e.orderNumber +
                             QLatin1Char(' ') + e.category;
    return haystack.toLower().contains(query);
}

} // namespace

bool isNotExpense(const QString& category) {
    return BankStatementImport::notExpenses().contains(category);
}

// An expense without a valid date gets the smallest number there is and so ends up last in the
// newest-first order.
Entry entry(const Expense& expense) {
    return {&expense,
            expense.date.isValid() ? expense.date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min()};
}

// A negative result puts `a` first. On equal times the order numbers decide, descending and
// compared as text, so "9" comes before "10". Equal numbers give 0, and the stable sort in rows()
// then keeps the stored order.
int compare(const Entry& a, const Entry& b) {
    if (a.msecs != b.msecs) {
        return a.msecs > b.msecs ? -1 : 1;
    }
    const QString& x = a.expense->orderNumber;
    const QString& y = b.expense->orderNumber;
    return x == y ? 0 : (x > y ? -1 : 1);
}

bool listed(const Expense& expense, const QString& category, const QString& searchText) {
    return (category == kAllCategories || expense.category == category) &&
           matches(expense, TextDecoding::trimSpacesAndTabs(searchText).toLower());
}

QList<Expense> rows(const QList<Expense>& all, const QString& category, const QString& searchText) {
    // Prepared once for the whole list, where calling listed() would trim and lower the search
    // text again for each expense.
    const QString query = TextDecoding::trimSpacesAndTabs(searchText).toLower();
    // Sorted as entries: moving whole records in a sort of 20 000 costs more than the rest.
    std::vector<Entry> entries;
    for (const Expense& e : all) {
        if ((category == kAllCategories || e.category == category) && matches(e, query)) {
            entries.push_back(entry(e));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    QList<Expense> shown;
    shown.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) {
        shown.append(*e.expense);
    }
    return shown;
}

// The first figures follow the filter through `shown`, while the two totals come from `all` and
// stay the same whatever is filtered. Categories that are not expenses are summed apart and do not
// raise the expense total.
QString totalsText(const QList<Expense>& shown, const QList<Expense>& all) {
    Sum visible;
    for (const Expense& e : shown) {
        visible.add(e);
    }
    Sum expenses;
    Sum notExpenses;
    for (const Expense& e : all) {
        (isNotExpense(e.category) ? notExpenses : expenses).add(e);
    }
    return QStringLiteral("Показано ") + QString::number(visible.count) + QStringLiteral(" на ") +
           DisplayText::fmtMoney(visible.amount) + QStringLiteral(" ₽. Всего расходов: ") +
           DisplayText::fmtMoney(expenses.amount) + QStringLiteral(" ₽ (") +
           QString::number(expenses.count) + QStringLiteral("), не расходы (свой вывод и возвраты): ") +
           DisplayText::fmtMoney(notExpenses.amount) + QStringLiteral(" ₽ (") +
           QString::number(notExpenses.count) + QStringLiteral(").");
}

// Drops plain, no-break and narrow no-break spaces and accepts a comma as the decimal sign: "12
// 000,50" is read as "12000.50".
std::optional<double> readAmount(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    return TypedNumbers::readDecimal(cleaned);
}

// A day that does not exist, such as 31.2.2024, gives nothing. A valid one becomes the start of
// that day in local time.
std::optional<QDateTime> readDate(const QString& text) {
    const QDate day = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day.startOfDay();
}

Result<Expense, FormError> readForm(const FormText& form, const QDateTime& now) {
    const QString payee = TextDecoding::trimSpacesAndTabs(form.payee);
    if (payee.isEmpty()) {
        return FormError{FormError::Field::Payee, QStringLiteral("Укажите получателя.")};
    }
    const std::optional<double> amount = readAmount(form.amount);
    // Unreadable text, zero and negative amounts are refused with the same message.
    if (!amount || *amount <= 0) {
        return FormError{FormError::Field::Amount, QStringLiteral("Укажите сумму больше нуля.")};
    }
    const QString dateText = TextDecoding::trimSpacesAndTabs(form.date);
    // An empty date means `now`, with its time of day, while a typed date carries none; only typed
    // text can fail to be read.
    const std::optional<QDateTime> date =
        dateText.isEmpty() ? std::optional<QDateTime>(now) : readDate(dateText);
    if (!date) {
        return FormError{FormError::Field::Date,
                         QStringLiteral("Дата не читается: «%1». Введите её как дд.мм.гггг.").arg(dateText)};
    }
    // The counterparty link is not set here, because this function does not see the store; the
    // form's save() adds it.
    Expense expense;
    expense.date = *date;
    expense.payeeName = payee;
    expense.payeeInn = TextDecoding::trimSpacesAndTabs(form.inn);
    expense.amount = *amount;
    expense.category = form.category.isEmpty() ? QStringLiteral("Прочее") : form.category;
    expense.orderNumber = TextDecoding::trimSpacesAndTabs(form.orderNumber);
    expense.purpose = TextDecoding::trimSpacesAndTabs(form.purpose);
    expense.note = TextDecoding::trimSpacesAndTabs(form.note);
    return expense;
}

} // namespace ExpenseList
