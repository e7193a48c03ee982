/*
 * Runs bank statement files through review, payment import and expense import, and checks both the
 * reported outcome and what is left in the AppData store. Most tests start from a fresh fixture
 * store, which the imports change in place, so the order of calls inside a test matters. The
 * recurring concern is repetition: the same statement in another encoding, the same file twice, or
 * two statements that overlap must not store a document twice unless repeats are asked for.
 */
#include "bank/StatementImports.h"

#include "bank/ExpensePlan.h"
#include "bank/StatementReader.h"

#include "BankTestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

class StatementImportsTest : public ::testing::Test {
protected:
    AppData data = fixtureStatementStore();
};

TEST_F(StatementImportsTest, ForeignStatementPlansEverythingAsOutgoing) {
    const Result<Statement, BankError> statement = loadFile(fixture("foreign.txt"));
    // Stops here on a failed load, because value() is read next.
    ASSERT_TRUE(statement);
    const StatementReview seen = review(data, statement.value());
    EXPECT_TRUE(seen.ownAccounts.isEmpty());
    EXPECT_TRUE(seen.payRows.isEmpty());
    // The count has to be checked as well, since all_of is true for an empty list.
    EXPECT_EQ(seen.expenseRows.size(), 2);
    EXPECT_TRUE(std::all_of(seen.expenseRows.begin(), seen.expenseRows.end(),
                            [](const ExpenseRow& row) { return row.checked; }));
    EXPECT_EQ(seen.incomingCount(), 0);
    EXPECT_EQ(seen.docs.size(), 2);
    EXPECT_EQ(seen.dayCount, 1);
}

TEST(CategoryTotals, LargestSumFirstAndOnlyCheckedWhenAsked) {
    QList<ExpenseRow> rows(4);
    rows[0].category = QStringLiteral("Прочее");
    rows[0].doc.amount = 10;
    rows[1].category = QStringLiteral("Поставщикам");
    rows[1].doc.amount = 5;
    rows[1].checked = true;
    // The copy is checked too, so this category has two rows of 5 and ties with the single
    // unchecked row of 10.
    rows[2] = rows[1];
    rows[3].category = QStringLiteral("Налоги и взносы");
    rows[3].doc.amount = 12345678.9;
    // In the tie at 10 "Поставщикам" comes first although "Прочее" is earlier in the rows, so ties
    // do not follow the order of the input.
    EXPECT_EQ(categoryTotals(rows, false),
              (QList<CategoryTotal>{{QStringLiteral("Налоги и взносы"), 1, 12345678.9},
                                    {QStringLiteral("Поставщикам"), 2, 10},
                                    {QStringLiteral("Прочее"), 1, 10}}));
    EXPECT_EQ(categoryTotals(rows, true), (QList<CategoryTotal>{{QStringLiteral("Поставщикам"), 2, 10}}));
    EXPECT_TRUE(categoryTotals({}, false).isEmpty());
}

TEST_F(StatementImportsTest, ImportPaymentsStoresOnlyOurStatementsDays) {
    BankDay stored;
    stored.date = localDay(2025, 3, 3).toUTC();
    // A balance of 1 marks the old record; it must be gone once a statement brings the same day.
    stored.end = 1;
    BankDay kept = stored;
    kept.date = localDay(2025, 3, 1).toUTC();
    // Stored with the later day first, so that the result also shows the days being put in date
    // order.
    data.bankDays = QList<BankDay>{stored, kept};
    const PaymentsImport outcome = importPayments(
        data, {fixture("foreign.txt"), fixture("statement-utf8.txt"), fixture("statement-cp1251.txt")});
    EXPECT_TRUE(outcome.daysChanged);
    // The day of 1 March, which no imported statement replaces, survives unchanged. The other two
    // come from our statement, and one of them takes the place of the old 3 March. The foreign
    // file adds no day.
    ASSERT_EQ(data.bankDays->size(), 3);
    EXPECT_EQ(data.bankDays->at(0), kept);
    EXPECT_DOUBLE_EQ(data.bankDays->at(1).end, 11200);
    EXPECT_DOUBLE_EQ(data.bankDays->at(2).end, 13200);
    EXPECT_EQ(outcome.outcome.paymentsAdded, 2);
    EXPECT_EQ(outcome.outcome.incomingCount, 3); // the repeated statement's documents count once
    EXPECT_EQ(outcome.outcome.paidNumbers, (QStringList{QStringLiteral("15"), QStringLiteral("30")}));
    EXPECT_EQ(outcome.outcome.alreadyPaid, 0);
    EXPECT_EQ(outcome.outcome.newCounterparties,
              QStringList{QStringLiteral("ИП Петров Пётр Петрович — не клиент")});
    EXPECT_TRUE(outcome.outcome.errors.isEmpty());

    // When the foreign file is the only one, its refusal is reported, and the list of days stays
    // unset rather than becoming empty.
    AppData untouched = withOrganization();
    const PaymentsImport foreign = importPayments(untouched, {fixture("foreign.txt")});
    EXPECT_FALSE(foreign.daysChanged);
    EXPECT_EQ(foreign.outcome.errors, QStringList{BankError::foreignStatement().message});
    EXPECT_FALSE(untouched.bankDays);
}

TEST_F(StatementImportsTest, ImportExpensesOncePerDocumentAndOnlyFromOurStatements) {
    const QString statement = fixture("statement-utf8.txt");
    // The same statement is given three times, once in the other encoding, yet its two expenses
    // are added once. The foreign file adds nothing and is not listed as refused; only the path
    // that cannot be read is.
    ExpensesImport first = importExpenses(data,
                                          {statement, fixture("statement-cp1251.txt"), statement,
                                           fixture("foreign.txt"), QStringLiteral("/nonexistent")},
                                          false);
    EXPECT_EQ(first.applied.added, 2);
    EXPECT_EQ(first.applied.newCounterparties, QStringList{QStringLiteral("ООО ПЭК")});
    EXPECT_EQ(first.refused, (QList<RefusedStatement>{{QStringLiteral("/nonexistent"),
                                                       BankError::unreadable(QStringLiteral("/nonexistent"))}}));
    EXPECT_EQ(categoryTotals(first.rows, true),
              (QList<CategoryTotal>{{QStringLiteral("Логистика"), 1, 300},
                                    {QStringLiteral("Комиссии банка"), 1, 150}}));
    // The expense is linked to the counterparty that this import has just created at the end of
    // the list.
    EXPECT_EQ(data.expenses->at(0).counterpartyId, data.counterparties.last().id);

    // The store now holds both expenses, so a second import adds none. Passing true lets repeats
    // in and adds them again, which makes 4, and an empty file list adds nothing even then.
    EXPECT_EQ(importExpenses(data, {statement}, false).applied.added, 0);
    EXPECT_EQ(importExpenses(data, {statement}, true).applied.added, 2);
    EXPECT_EQ(data.expenses->size(), 4);
    EXPECT_EQ(importExpenses(data, {}, true).applied.added, 0);
}

TEST_F(StatementImportsTest, ExpenseRepeatsAcrossStatementsAreToldApartByNumber) {
    // Two orders to one supplier on one day for the same amount, numbered 101 and 102; the second
    // statement repeats 101 and adds 102.
    auto order = [](const char* number) {
        // The payer's account is the one named in the statement's header, which makes the order an
        // outgoing payment of ours. Only the number differs between orders.
        return QStringLiteral("СекцияДокумент=Платежное поручение\nНомер=%1\nДата=05.03.2025\nСумма=5000.00\n"
                              "ПлательщикСчет=%2\nПолучатель=ООО Поставщик\nПолучательИНН=7700000055\n"
                              "ПолучательСчет=40702810000000000555\nНазначениеПлатежа=Оплата за товары\n"
                              "КонецДокумента\n")
            .arg(QString::fromUtf8(number), kOurAccount);
    };
    const QString header = QStringLiteral("1CClientBankExchange\nРасчСчет=") + kOurAccount + u'\n';
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    for (const auto& [path, text] :
         {std::pair{first, header + order("101")}, std::pair{second, header + order("101") + order("102")}}) {
        // The file is closed when it goes out of scope at the end of each pass, so its text is on
        // disk before the import reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Three orders are read and two are stored. Comparing only day, amount and supplier would lose
    // 102; not comparing across files would store 101 twice.
    const ExpensesImport outcome = importExpenses(data, {first, second}, false);
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_EQ(outcome.applied.added, 2);
    // Both checks stop the test before an unset or short list is read.
    ASSERT_TRUE(data.expenses);
    ASSERT_EQ(data.expenses->size(), 2);
    EXPECT_EQ(data.expenses->at(0).orderNumber, QStringLiteral("101"));
    EXPECT_EQ(data.expenses->at(1).orderNumber, QStringLiteral("102"));
}
