/*
 * Checks the expense list logic without a window: filtering, searching and sorting, the totals
 * line, reading an amount and reading the form. The list tests take their records from book(),
 * whose fixed dates, order numbers and categories make ties and near matches. Results come back as
 * values, so each test is a table of inputs with expected outputs. readForm() gets the current
 * time as an argument, which keeps the date checks independent of the clock.
 */
#include "references/ui/ExpenseList.h"

#include <gtest/gtest.h>

namespace {

Expense expense(const QString& payee, const QString& category, double amount, const QDateTime& date,
                const QString& order = {}) {
    Expense e;
    e.payeeName = payee;
    e.category = category;
    e.amount = amount;
    e.date = date;
    e.orderNumber = order;
    return e;
}

// The order number is joined on because it decides the order among expenses of the same date.
QStringList payees(const QList<Expense>& list) {
    QStringList out;
    for (const Expense& e : list) {
        out.append(e.payeeName + QLatin1Char('/') + e.orderNumber);
    }
    return out;
}

const QDateTime kMarch1(QDate(2024, 3, 1), QTime(0, 0));
const QDateTime kMarch2(QDate(2024, 3, 2), QTime(0, 0));

// Holds ties on both dates, one withdrawal that does not count as an expense, a category of the
// user's own, and a "ромаш" that stands in an order number instead of a payee.
QList<Expense> book() {
    return {
        expense(QStringLiteral("ООО Ромашка"), QStringLiteral("Логистика"), 100, kMarch1,
                QStringLiteral("9")),
        expense(QStringLiteral("Лютик"), QStringLiteral("Логистика"), 50, kMarch1, QStringLiteral("10")),
        expense(QStringLiteral("Ромашка-Трейд"), QStringLiteral("Вывод на карту (не расход)"), 70, kMarch2),
        expense(QStringLiteral("Склад"), QStringLiteral("Аренда"), 30.5, kMarch2, QStringLiteral("ромаш")),
        expense(QStringLiteral("Прочий"), QStringLiteral("Своя статья"), 1, kMarch1, QStringLiteral("9"))};
}

TEST(ExpenseListTest, FilterSearchAndNewestFirstWithOrderNumbersAsText) {
    struct Case {
        const char* category;
        const char* query;
        QStringList expected;
    };
    // Later dates come first, then order numbers descending as text, so "9" stands before "10" and
    // "ромаш" before an empty one. The two expenses numbered 9 keep their order from book(). The
    // category must match exactly: "Прочее" does not gather "Своя статья".
    const QList<Case> cases{
        {"Все статьи", "", {"Склад/ромаш", "Ромашка-Трейд/", "ООО Ромашка/9", "Прочий/9", "Лютик/10"}},
        {"Логистика", " РОМАШ ", {"ООО Ромашка/9"}},
        {"Все статьи", "ромаш", {"Склад/ромаш", "Ромашка-Трейд/", "ООО Ромашка/9"}},
        {"Все статьи", "аренда", {"Склад/ромаш"}},
        {"Все статьи", "ЛОГИСТ", {"ООО Ромашка/9", "Лютик/10"}},
        // A query with a space is looked for in the joined fields, across their boundaries too.
        {"Все статьи", "ромаш аренда", {"Склад/ромаш"}},
        {"Все статьи", "ооо ром", {"ООО Ромашка/9"}},
        {"Все статьи", "ромашка логистика", {}},
        {"Аренда", "", {"Склад/ромаш"}},
        {"Своя статья", "", {"Прочий/9"}},
        {"Прочее", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " / " + c.query);
        EXPECT_EQ(
            payees(ExpenseList::rows(book(), QString::fromUtf8(c.category), QString::fromUtf8(c.query))),
            c.expected);
    }
}

// The shown sum includes the withdrawal: 30.5 + 70 + 100 = 200.5. The overall figures cover the
// whole book and split it: 100 + 50 + 30.5 + 1 = 181.5 over four expenses, and 70 apart.
TEST(ExpenseListTest, TotalsKeepWithdrawalsOutOfExpenses) {
    const QList<Expense> all = book();
    const QList<Expense> shown =
        ExpenseList::rows(all, QStringLiteral("Все статьи"), QStringLiteral("ромаш"));
    EXPECT_EQ(
        ExpenseList::totalsText(shown, all),
        QStringLiteral("Показано 3 на 200,50 ₽. Всего расходов: 181,50 ₽ (4), "
                       "не расходы (свой вывод и возвраты): 70,00 ₽ (1)."));
    EXPECT_EQ(ExpenseList::totalsText({}, {}),
              QStringLiteral("Показано 0 на 0,00 ₽. Всего расходов: 0,00 ₽ (0), "
                             "не расходы (свой вывод и возвраты): 0,00 ₽ (0)."));
}

TEST(ExpenseListTest, AmountsReadWholeAndFinite) {
    struct Case {
        const char* text;
        std::optional<double> amount;
    };
    // Plain, no-break and narrow no-break spaces may group digits, and a comma is the decimal
    // mark. Text left over after the number, as in "12р", refuses the whole input, and so does a
    // value too large for a double. A negative number is read here; it is readForm() that turns it
    // down.
    const QList<Case> cases{
        {"12 000,50", 12000.5},  {"12\u00A0000,50", 12000.5},
        {"12\u202F000", 12000},  {"1.234,56", std::nullopt},
        {"inf", std::nullopt},   {"nan", std::nullopt},
        {"1e999", std::nullopt}, {"-5", -5},
        {"", std::nullopt},      {"12р", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpenseList::readAmount(QString::fromUtf8(c.text)), c.amount);
    }
}

TEST(ExpenseListTest, FormRefusesWhatItCannotRecord) {
    const QDateTime now(QDate(2024, 6, 1), QTime(15, 30));
    struct Case {
        const char* payee;
        const char* amount;
        const char* date;
        const char* message; // empty: accepted
    };
    // Checks run in the order payee, amount, date, and the first failure gives the message: the
    // second row has all three wrong and names the payee. "31.02.2024" has the right shape but is
    // no real day, so it is refused as unreadable.
    const QList<Case> cases{
        {"  ", "100", "01.02.2024", "Укажите получателя."},
        {"  ", "inf", "вчера", "Укажите получателя."},
        {"Склад", "0", "", "Укажите сумму больше нуля."},
        {"Склад", "-5", "", "Укажите сумму больше нуля."},
        {"Склад", "inf", "", "Укажите сумму больше нуля."},
        {"Склад", "nan", "", "Укажите сумму больше нуля."},
        {"Склад", "1e999", "", "Укажите сумму больше нуля."},
        {"Склад", "100", "вчера", "Дата не читается: «вчера». Введите её как дд.мм.гггг."},
        {"Склад", "100", "31.02.2024", "Дата не читается: «31.02.2024». Введите её как дд.мм.гггг."},
        {"Склад", "100", "05.03.2024", ""},
        {"Склад", "100", " 5.3.2024\t", ""},
        {"Склад", "100", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payee) + "|" + c.amount + "|" + c.date);
        ExpenseList::FormText form;
        form.payee = QString::fromUtf8(c.payee);
        form.amount = QString::fromUtf8(c.amount);
        form.date = QString::fromUtf8(c.date);
        const Result<Expense, ExpenseList::FormError> read = ExpenseList::readForm(form, now);
        // An empty message marks an accepted row. The refused rows leave through continue, since
        // value() has nothing to give for them.
        if (*c.message) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, QString::fromUtf8(c.message));
            continue;
        }
        ASSERT_TRUE(read.ok());
        // Both accepted spellings mean 5 March at midnight, while an empty date takes the given
        // time unchanged, 15:30 included.
        EXPECT_EQ(read.value().date, *c.date ? QDateTime(QDate(2024, 3, 5), QTime(0, 0)) : now);
        // The form's category is never set in this test, so the fallback applies.
        EXPECT_EQ(read.value().category, QStringLiteral("Прочее"));
    }
}

} // namespace
