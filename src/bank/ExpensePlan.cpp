/*
 * Sorts outgoing statement payments into categories, plans them as expense rows and writes the
 * checked ones. expensePlan() only reads: it classifies each document with expenseCategory(),
 * looks for a recorded twin through ExpenseIndex and presets the check mark. applyExpenses() later
 * takes the rows, possibly with changed marks, creates the counterparties they need and appends
 * the expenses. categoryTotals() sums up the same rows at either stage. The category names from
 * expenseCategories() tie these steps together, partly by their position in the list.
 */
#include "bank/ExpensePlan.h"

#include "bank/AmountIndex.h"
#include "bank/CounterpartyLookup.h"
#include "bank/CounterpartyProposals.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementDates.h"
#include "bank/TextRules.h"
#include "model/Money.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace BankStatementImport {

namespace {

// Whether a document repeats a recorded expense: about the same amount and the same order number or day.
class ExpenseIndex {
public:
    // Keeps a reference to the list and stores positions in it, so the list must outlive the index
    // and stay unchanged.
    explicit ExpenseIndex(const QList<Expense>& expenses)
        : m_expenses(expenses) {
        for (qsizetype i = 0; i < expenses.size(); ++i) {
            m_index.add(expenses[i].amount, i);
        }
    }

    bool repeats(const BankDoc& doc) const {
        const QDate paidOn = localDay(paymentDate(doc));
        for (qsizetype i : m_index.candidates(doc.amount)) {
            const Expense& expense = m_expenses[i];
            // The index only narrows the search by amount; the exact test is made here. An equal
            // amount alone is not enough: 500 paid under another number on another day is a new
            // expense.
            if (std::abs(expense.amount - doc.amount) < kHalfKopeck &&
                (expense.orderNumber == doc.docNumber || localDay(expense.date) == paidOn)) {
                return true;
            }
        }
        return false;
    }

private:
    const QList<Expense>& m_expenses;
    AmountIndex m_index;
};

Expense makeExpense(const ExpenseRow& row, const CounterpartyLookup& counterparties) {
    const BankDoc& doc = row.doc;
    Expense expense;
    expense.date = paymentDate(doc);
    expense.orderNumber = doc.docNumber;
    expense.payeeName = doc.payeeName.isEmpty() ? doc.payerName : doc.payeeName;
    expense.payeeInn = doc.payeeInn;
    expense.amount = doc.amount;
    expense.category = row.category;
    expense.purpose = doc.purpose;
    expense.counterpartyId = row.counterpartyId;
    // A counterparty already set on the row wins. The INN search covers rows planned before their
    // counterparty existed, such as one applyExpenses() has just created.
    if (!expense.counterpartyId) {
        if (const Counterparty* cp = counterparties.byInn(doc.payeeInn)) {
            expense.counterpartyId = cp->id;
        }
    }
    return expense;
}

} // namespace

const QStringList& expenseCategories() {
    // The order is part of the contract: expenseCategory() and notExpenses() pick names by index,
    // so a new category belongs at the end unless those indexes are changed too.
    static const QStringList categories{
        QStringLiteral("Поставщикам"),
        QStringLiteral("Покупки по карте"),
        QStringLiteral("Логистика"),
        QStringLiteral("Комиссии банка"),
        QStringLiteral("Налоги и взносы"),
        QStringLiteral("Прочее"),
        QStringLiteral("Вывод на карту (не расход)"),
        QStringLiteral("Возврат платежа (не расход)"),
    };
    return categories;
}

const QSet<QString>& notExpenses() {
    static const QSet<QString> categories{expenseCategories()[6], expenseCategories()[7]};
    return categories;
}

// The first matching test wins, so the order of the tests sets the priority. "Оплата за доставку
// груза" matches the logistics fragments before "оплата за" could make it a supplier payment.
// Moving a broad test upwards would reclassify such documents.
QString expenseCategory(const BankDoc& doc) {
    const QStringList& names = expenseCategories();
    // The payee's name is searched along with the purpose, so a carrier can be recognised by its
    // name alone. The fragments below are lower case, hence the lowering.
    const QString text = (doc.purpose + u' ' + doc.payeeName).toLower();
    if (containsAny(text, {u"возврат ошибочно", u"ошибочно зачисленных"})) {
        return names[7];
    }
    if (text.contains(QStringLiteral("для зачисления на карту")) ||
        (text.contains(QStringLiteral("перевод")) && text.contains(QStringLiteral("карт"))) ||
        text.contains(QStringLiteral("снятие наличн"))) {
        return names[6];
    }
    if (containsAny(text, {u"налог", u"взнос", u"енп", u"кср"})) {
        return names[4];
    }
    if (containsAny(text, {u"комисси", u"смс", u"обслуживан", u"эквайринг"})) {
        return names[3];
    }
    if (containsAny(text, {u"пэк", u"логист", u"доставк", u"груз", u"транспорт"})) {
        return names[2];
    }
    if (containsAny(text, {u"purchase_cb", u"покупка "})) {
        return names[1];
    }
    if (extractInvoiceNumber(doc.purpose) ||
        containsAny(text, {u"поставк", u"по акту", u"за товары", u"за упаковку", u"оплата за"})) {
        return names[0];
    }
    return names[5];
}

QList<ExpenseRow> expensePlan(const AppData& data, const QList<BankDoc>& docs) {
    // A named copy, because ExpenseIndex refers to the list; a temporary passed straight to it
    // would be gone before the first lookup.
    const QList<Expense> recorded = data.expenses.value_or(QList<Expense>{});
    const ExpenseIndex expenses(recorded);
    const CounterpartyLookup counterparties(data.counterparties);
    QList<ExpenseRow> rows;
    for (const BankDoc& doc : docs) {
        // Written as a negated comparison so that a NaN amount is dropped along with zero and
        // negative ones.
        if (doc.incoming || !(doc.amount > 0)) {
            continue;
        }
        ExpenseRow row;
        row.doc = doc;
        row.category = expenseCategory(doc);
        // Repeats and non-expenses stay in the plan unchecked, so they remain visible and can
        // still be checked by hand.
        row.checked = !expenses.repeats(doc) && !notExpenses().contains(row.category);
        if (const Counterparty* cp = counterparties.byInn(doc.payeeInn)) {
            row.counterpartyId = cp->id;
        }
        rows.append(row);
    }
    return rows;
}

QList<CategoryTotal> categoryTotals(const QList<ExpenseRow>& rows, bool checkedOnly) {
    QList<CategoryTotal> totals;
    QHash<QString, qsizetype> positions;
    // Entering every category up front fixes the order for equal sums: the stable sort leaves ties
    // in list order, with unlisted categories after them.
    for (const QString& category : expenseCategories()) {
        positions.insert(category, totals.size());
        totals.append({category});
    }
    for (const ExpenseRow& row : rows) {
        if (checkedOnly && !row.checked) {
            continue;
        }
        if (!positions.contains(row.category)) {
            positions.insert(row.category, totals.size());
            totals.append({row.category});
        }
        CategoryTotal& total = totals[positions.value(row.category)];
        ++total.count;
        total.sum += row.doc.amount;
    }
    // Shifts the entries, so the positions in the hash no longer hold from here on.
    totals.removeIf([](const CategoryTotal& total) { return total.count == 0; });
    std::stable_sort(totals.begin(), totals.end(),
                     [](const CategoryTotal& a, const CategoryTotal& b) { return a.sum > b.sum; });
    return totals;
}

ExpenseApply applyExpenses(AppData& data, const QList<ExpenseRow>& rows) {
    ExpenseApply outcome;
    // Must run before the lookup below is built, since that indexes only what the list holds at
    // that moment. All given rows are considered here, while the loop writes just the checked
    // ones.
    outcome.newCounterparties = createCounterparties(data, counterpartiesToCreate(data, {}, rows));
    const CounterpartyLookup counterparties(data.counterparties);
    for (const ExpenseRow& row : rows) {
        if (!row.checked) {
            continue;
        }
        // Created on the first checked row only, so applying a plan with nothing checked leaves an
        // absent expense list absent.
        if (!data.expenses) {
            data.expenses.emplace();
        }
        data.expenses->append(makeExpense(row, counterparties));
        ++outcome.added;
    }
    return outcome;
}

} // namespace BankStatementImport
