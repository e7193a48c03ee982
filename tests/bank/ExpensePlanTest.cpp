/*
 * Checks how outgoing bank documents become expenses: the category chosen from purpose and payee,
 * the plan that ticks what should be recorded, and the step that writes ticked rows. expensePlan()
 * reads the store to find repeats and known payees, and the caller may change the ticks before
 * applyExpenses() writes. Repeats are recognised in the plan alone, so rows planned before a write
 * go stale and can be written twice.
 */
#include "bank/ExpensePlan.h"

#include "BankTestData.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

TEST(ExpensePlan, CategoryList) {
    // Both the order and the exact wording matter: an expense stores its category as this text, so
    // a renamed category would no longer equal the one in saved records.
    EXPECT_EQ(expenseCategories(),
              (QStringList{QStringLiteral("Поставщикам"), QStringLiteral("Покупки по карте"),
                           QStringLiteral("Логистика"), QStringLiteral("Комиссии банка"),
                           QStringLiteral("Налоги и взносы"), QStringLiteral("Прочее"),
                           QStringLiteral("Вывод на карту (не расход)"),
                           QStringLiteral("Возврат платежа (не расход)")}));
    EXPECT_EQ(notExpenses(), (QSet<QString>{QStringLiteral("Вывод на карту (не расход)"),
                                            QStringLiteral("Возврат платежа (не расход)")}));
}

TEST(ExpensePlan, CategoryRules) {
    struct Case {
        const char* purpose;
        const char* payee;
        const char* category;
    };
    // Several purposes fit two rules and fix which one wins. A fee for a transfer to a card is a
    // withdrawal, not a bank fee; a fee for delivery is a bank fee, not logistics; and an invoice
    // payment to Грузовичок is logistics because of the payee, before the supplier rule is
    // reached. "Покупка" counts as a card purchase, but "Покупки" does not.
    const Case cases[] = {
        {"Возврат ошибочно зачисленных средств", "", "Возврат платежа (не расход)"},
        {"Комиссия за перевод на карту", "", "Вывод на карту (не расход)"},
        {"Средства для зачисления на карту", "", "Вывод на карту (не расход)"},
        {"Снятие наличных", "", "Вывод на карту (не расход)"},
        {"Перечисление ЕНП", "УФК", "Налоги и взносы"},
        {"Страховые взносы", "", "Налоги и взносы"},
        {"Комиссия за доставку", "", "Комиссии банка"},
        {"Плата за СМС-информирование", "", "Комиссии банка"},
        {"Оплата за транспортные услуги", "", "Логистика"},
        {"Оплата по счету 5 от 01.02.2025", "ООО Грузовичок", "Логистика"},
        {"PURCHASE_CB 1234", "", "Покупки по карте"},
        {"Покупка товара", "", "Покупки по карте"},
        {"Покупки канцтоваров", "", "Прочее"},
        {"Оплата по счету 15 от 01.02.2025", "", "Поставщикам"},
        {"Поставка бумаги", "", "Поставщикам"},
        {"Оплата за упаковку", "", "Поставщикам"},
        {"Аренда офиса", "", "Прочее"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        EXPECT_EQ(expenseCategory(outgoing(QStringLiteral("1"), QStringLiteral("01.02.2025"), 100,
                                           QString::fromUtf8(c.purpose), QString::fromUtf8(c.payee))),
                  QString::fromUtf8(c.category));
    }
}

class ExpenseStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = withOrganization();
        supplier = addCounterparty(data, QStringLiteral("ООО Бумага"), QStringLiteral(" 5005556667 ")).id;
        Expense recorded;
        // Just off a round sum and at 15:00, so that repeats have to be found with a tolerance and
        // by calendar day instead of exact equality.
        recorded.amount = 1500.004;
        recorded.date = localDay(2025, 3, 5, 15).toUTC();
        recorded.orderNumber = QStringLiteral("10");
        data.expenses = QList<Expense>{recorded};
    }

    AppData data;
    QUuid supplier;
};

TEST_F(ExpenseStoreTest, PlanChecksRepeatsAndNonExpenses) {
    struct Case {
        const char* name;
        const char* number;
        const char* date;
        double amount;
        const char* purpose;
        bool checked;
    };
    // A repeat needs the same amount and either the same day or the same order number. Against the
    // stored 1500.004, 1500.00 is 0.004 away and counts as equal, while 1500.01 is 0.006 away and
    // does not.
    const Case cases[] = {
        {"same amount within half a kopeck, same day", "11", "05.03.2025", 1500.0, "Аренда", false},
        {"same amount, same number, other day", "10", "09.03.2025", 1500.0, "Аренда", false},
        {"a kopeck more", "11", "05.03.2025", 1500.01, "Аренда", true},
        {"same amount, other day and number", "11", "06.03.2025", 1500.0, "Аренда", true},
        {"not an expense", "12", "06.03.2025", 200.0, "Снятие наличных", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ExpenseRow> rows =
            expensePlan(data, {outgoing(QString::fromUtf8(c.number), QString::fromUtf8(c.date), c.amount,
                                        QString::fromUtf8(c.purpose))});
        // A repeat or a non-expense is still listed, only unticked, so that the user can see it
        // and tick it after all.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].checked, c.checked);
    }
}

TEST_F(ExpenseStoreTest, PlanTakesOnlyOutgoingPositiveDocumentsAndFindsThePayee) {
    BankDoc in = incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), 100, QStringLiteral("x"));
    BankDoc zero = outgoing(QStringLiteral("2"), QStringLiteral("01.03.2025"), 0, QStringLiteral("x"));
    BankDoc paper =
        outgoing(QStringLiteral("3"), QStringLiteral("01.03.2025"), 100, QStringLiteral("Поставка"),
                 QStringLiteral("ООО Бумага"), QStringLiteral("5005556667"));
    // Incoming and zero-amount documents are dropped entirely, unlike repeats, which stay in the
    // list.
    const QList<ExpenseRow> rows = expensePlan(data, {in, zero, paper});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].doc.docNumber, QStringLiteral("3"));
    EXPECT_EQ(rows[0].category, QStringLiteral("Поставщикам"));
    EXPECT_EQ(rows[0].counterpartyId, supplier);
}

TEST_F(ExpenseStoreTest, ApplyWritesCheckedRowsAndCreatesSuppliers) {
    BankDoc pek =
        outgoing(QStringLiteral("20"), QStringLiteral("04.03.2025"), 300, QStringLiteral("Доставка груза"),
                 QStringLiteral("ООО ПЭК"), QStringLiteral("7705556667"));
    // Differs from the document date of 4 March, to show below that the expense takes the date of
    // receipt when there is one.
    pek.receivedStr = QStringLiteral("05.03.2025");
    BankDoc unnamed =
        outgoing(QStringLiteral("21"), QStringLiteral("04.03.2025"), 50, QStringLiteral("Аренда"));
    // With no payee name in the document, the payer name is what ends up as the payee of the
    // expense.
    unnamed.payerName = QStringLiteral("ООО Зарник");
    BankDoc skipped =
        outgoing(QStringLiteral("22"), QStringLiteral("04.03.2025"), 70, QStringLiteral("Поставка"),
                 QStringLiteral("ООО Картон"), QStringLiteral("5006667778"));
    QList<ExpenseRow> rows = expensePlan(data, {pek, unnamed, skipped});
    ASSERT_EQ(rows.size(), 3);
    // Unticking stops the expense but not the counterparty: Картон is still created below, because
    // new suppliers are taken from the whole list of rows.
    rows[2].checked = false;

    const ExpenseApply outcome = applyExpenses(data, rows);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.newCounterparties,
              (QStringList{QStringLiteral("ООО ПЭК"), QStringLiteral("ООО Картон")}));
    // The expense from SetUp stays first, so the new ones are at 1 and 2 in row order.
    ASSERT_EQ(data.expenses->size(), 3);
    const Expense& written = data.expenses->at(1);
    EXPECT_EQ(written.date, localDay(2025, 3, 5));
    EXPECT_EQ(written.orderNumber, QStringLiteral("20"));
    EXPECT_EQ(written.payeeName, QStringLiteral("ООО ПЭК"));
    EXPECT_EQ(written.payeeInn, QStringLiteral("7705556667"));
    EXPECT_DOUBLE_EQ(written.amount, 300);
    EXPECT_EQ(written.category, QStringLiteral("Логистика"));
    EXPECT_EQ(written.purpose, QStringLiteral("Доставка груза"));
    EXPECT_EQ(written.note, QString());
    ASSERT_TRUE(written.counterpartyId);
    // ПЭК was unknown when the rows were planned, so the link can only be found while applying,
    // after the counterparties are created. Index 0 is Бумага from SetUp.
    EXPECT_EQ(*written.counterpartyId, data.counterparties[1].id); // created in the same call
    EXPECT_EQ(data.expenses->at(2).payeeName, QStringLiteral("ООО Зарник"));
    EXPECT_EQ(data.expenses->at(2).category, QStringLiteral("Прочее"));
    // Rent falls under Прочее, which creates no counterparty, so there is nothing to link.
    EXPECT_FALSE(data.expenses->at(2).counterpartyId);
}

TEST_F(ExpenseStoreTest, CheckedNonExpenseAndRepeatRowsAreWritten) {
    // Without a list in the store, the first write has to create it.
    data.expenses.reset();
    QList<ExpenseRow> rows = expensePlan(data, {outgoing(QStringLiteral("1"), QStringLiteral("01.03.2025"),
                                                         100, QStringLiteral("Снятие наличных"))});
    // The tick alone decides: a row the plan left out as a non-expense is written once ticked, and
    // keeps its category.
    rows[0].checked = true;
    EXPECT_EQ(applyExpenses(data, rows).added, 1);
    EXPECT_EQ(data.expenses->at(0).category, QStringLiteral("Вывод на карту (не расход)"));
    // Applying the same rows again writes a second copy. To have repeats recognised, plan again
    // after each write.
    EXPECT_EQ(applyExpenses(data, rows).added, 1);
    EXPECT_EQ(data.expenses->size(), 2);
}
