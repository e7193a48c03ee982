/*
 * Checks the steps of a command-line bank import: a plan report that changes nothing, then the
 * import of payments with bank days, and the import of expenses. The fixture store is arranged so
 * that the sample statement pays invoices 15 and 30, brings one payer with no open invoice and
 * lacks one payment already in the store. Reports are compared line by line, including column
 * padding, so the expected strings depend on the store, the fixture files and the print format
 * together.
 */
#include "cli/BankImportSteps.h"

#include "bank/BankStatementImport.h"

#include "BankTestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;
using namespace BankImportSteps;

class BankStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = withOrganization();
        // The id is copied out at once, because the returned reference points into a list that the
        // next call appends to.
        const QUuid romashka =
            addCounterparty(data, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("5001112223")).id;
        const QUuid lutik =
            addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445")).id;
        addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
        addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 2, 10), 700, lutik);
        // Already paid by order 44, which the statement does not hold. It feeds the report section
        // on payments missing from the statement, and being paid it is no candidate for a new
        // payment. The reference is used before anything else is appended.
        Invoice& older = addInvoice(data, QStringLiteral("8"), localDay(2025, 2, 1, 10), 250, lutik);
        older.payments = QList<Payment>{payment(250, localDay(2025, 2, 3), QStringLiteral("44"))};
        older.status = InvoiceStatus::Paid;
    }

    AppData data;
};

TEST_F(BankStepsTest, PlanReport) {
    const std::optional<Statement> statement = loadFile(fixture("statement-utf8.txt"));
    ASSERT_TRUE(statement);
    // Compared again after the report, to prove that planning leaves the store as it was.
    const AppData before = data;
    // A leading plus marks a document that will be recorded as a payment, and two spaces one that
    // will not. Ромашка and Лютик are already stored, so just the unmatched payer and the new
    // supplier are listed as counterparties to appear, the first as no client and the second as a
    // client because we pay it.
    const QStringList expected{
        "+ 03.03.2025 №101      1500.00 → счёт 15 (счёт № 15 из назначения) | ООО \"Ромашка\" | Оплата по "
        "СЧЁТУ № 15 "
        "от 01.03.2025, без НДС",
        "  04.03.2025 №102      2000.00 · у плательщика с этим ИНН нет незакрытых счетов | ИП Петров Пётр "
        "Петрович | "
        "Оплата за товар, без НДС",
        "+ 05.03.2025 №103       700.00 → счёт 30 (счёт от 02.03.2025 по дате из назначения) | ООО Лютик | "
        "Оплата по "
        "счету от 02.03.2025 за материалы",
        "--- расходы (исходящих): 2, помечено как расходы: 2",
        "   Логистика                        1 шт         300.00",
        "   Комиссии банка                   1 шт         150.00",
        "--- оплат в базе, которых нет в выписке: 1",
        "   счёт 8: поручения № 44 в выписке нет — 250.00",
        "--- контрагентов появится из выписки: 2 (из них «не клиентов»: 1)",
        "   ИП Петров Пётр Петрович  INN 500900112233       2000.00  НЕ КЛИЕНТ — поступление, к счёту не "
        "привязалось",
        "   ООО ПЭК  INN 7705556667        300.00  клиент — мы платим этому поставщику",
        "--- наших счетов в выписке: 1, входящих: 3, исходящих: 2, дней остатков: 2",
    };
    EXPECT_EQ(bankPlanReport(data, *statement), expected);
    EXPECT_EQ(data, before);
}

TEST_F(BankStepsTest, PlanRowsSortByDateTextThenNumberAndCutLongTexts) {
    Statement statement;
    statement.accounts = {kOurAccount};
    const QString longName = QStringLiteral("ООО Очень Длинное Название Плательщика"); // 38 characters
    statement.docs = {incoming(QStringLiteral("9"), QStringLiteral("15.02.2025"), 20,
                               QString(58, u'ж') + u'Ы', {}, longName),
                      incoming(QStringLiteral("10"), QStringLiteral("15.02.2025"), 20, QStringLiteral("b"),
                               {}, QStringLiteral("ИП Короткий")),
                      incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), 20, QStringLiteral("c"))};
    const QStringList lines = bankPlanReport(data, statement);
    ASSERT_GE(lines.size(), 3);
    // Dates are ordered as text, so "01.03.2025" precedes "15.02.2025" although it is the later
    // day. Within one date the number is text too, which puts "10" before "9".
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  01.03.2025 №1 ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  15.02.2025 №10 ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | ИП Короткий | b")));
    // The name is cut to 28 characters and the purpose to 58, so the closing Ы of the 59-character
    // purpose must disappear.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" | ") + longName.left(28) + QStringLiteral(" | ") +
                                  QString(58, u'ж')));
}

TEST_F(BankStepsTest, PlanRowsCutNamesAndPurposesAtWholeCharacters) {
    const QString gothic = QStringLiteral("\U0001D504"); // one character, two UTF-16 units
    const QString accented = QStringLiteral("е\u0301");  // a letter and its combining accent
    struct Case {
        QString name;
        QString purpose;
        QString printedName;
        QString printedPurpose;
    };
    // In the first two cases the 28th character of the name and the 58th of the purpose take two
    // UTF-16 units. Cutting at 28 units would keep 27 letters and half of a surrogate pair, or a
    // letter without its accent. The third case needs 28 and 58 whole pairs, that is 56 and 116
    // units, and the last is short enough to stay uncut.
    const Case cases[] = {
        {QString(27, u'я') + gothic + u'ю', QString(57, u'ж') + gothic + u'ы', QString(27, u'я') + gothic,
         QString(57, u'ж') + gothic},
        {QString(27, u'я') + accented + u'ю', QString(57, u'ж') + accented + u'ы',
         QString(27, u'я') + accented, QString(57, u'ж') + accented},
        {gothic.repeated(30), gothic.repeated(60), gothic.repeated(28), gothic.repeated(58)},
        {gothic.repeated(3), accented.repeated(3), gothic.repeated(3), accented.repeated(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Statement statement;
        statement.accounts = {kOurAccount};
        statement.docs = {
            incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), 20, c.purpose, {}, c.name)};
        const QString line = bankPlanReport(data, statement).first();
        EXPECT_TRUE(
            line.endsWith(QStringLiteral(" | ") + c.printedName + QStringLiteral(" | ") + c.printedPurpose))
            << line.toStdString();
    }
}

TEST_F(BankStepsTest, ForeignStatementPlansEverythingAsOutgoing) {
    const std::optional<Statement> statement = loadFile(fixture("foreign.txt"));
    ASSERT_TRUE(statement);
    // None of our accounts is in this statement, so no document counts as incoming and the report
    // opens directly with the expenses section. Its balance day is still counted in the last line,
    // although an import would not store it.
    const QStringList lines = bankPlanReport(data, *statement);
    EXPECT_EQ(lines.first(), QStringLiteral("--- расходы (исходящих): 2, помечено как расходы: 2"));
    EXPECT_EQ(lines.last(),
              QStringLiteral("--- наших счетов в выписке: 0, входящих: 0, исходящих: 2, дней остатков: 1"));
}

TEST_F(BankStepsTest, CategoryTotals) {
    QList<ExpenseRow> rows(4);
    rows[0].category = QStringLiteral("Прочее");
    rows[0].doc.amount = 10;
    rows[1].category = QStringLiteral("Поставщикам");
    rows[1].doc.amount = 5;
    rows[1].checked = true;
    // Two equal checked rows merge into one line with a count of 2 and a sum of 5 + 5.
    rows[2] = rows[1];
    rows[3].category = QStringLiteral("Налоги и взносы");
    rows[3].doc.amount = 12345678.9;
    // The largest sum goes first. Поставщикам and Прочее tie at 10.00, and the tie is not settled
    // by row order, since Прочее was met first.
    EXPECT_EQ(categoryTotals(rows, false),
              (QStringList{"   Налоги и взносы                  1 шт    12345678.90",
                           "   Поставщикам                      2 шт          10.00",
                           "   Прочее                           1 шт          10.00"}));
    // With the flag set, unchecked rows are left out of both the count and the sum.
    EXPECT_EQ(categoryTotals(rows, true),
              QStringList{"   Поставщикам                      2 шт          10.00"});
    EXPECT_TRUE(categoryTotals({}, false).isEmpty());
}

TEST_F(BankStepsTest, ImportPaymentsStoresOnlyOurStatementsDays) {
    // One stored day shares its date with the statement and must be replaced, its balance going
    // from 1 to 11200. The other, 1 March, is not in the statement and must survive unchanged.
    BankDay stored;
    stored.date = localDay(2025, 3, 3).toUTC();
    stored.end = 1;
    BankDay kept = stored;
    kept.date = localDay(2025, 3, 1).toUTC();
    data.bankDays = QList<BankDay>{stored, kept};
    // The same statement comes in two encodings. Its three incoming documents are therefore seen
    // twice, which gives 6; the two that match invoices are recorded from the first copy and
    // skipped as already counted from the second.
    const PaymentsImport outcome = importPayments(
        data, {fixture("foreign.txt"), fixture("statement-utf8.txt"), fixture("statement-cp1251.txt")});
    EXPECT_TRUE(outcome.daysChanged);
    ASSERT_EQ(data.bankDays->size(), 3);
    EXPECT_EQ(data.bankDays->at(0), kept);
    EXPECT_DOUBLE_EQ(data.bankDays->at(1).end, 11200);
    EXPECT_DOUBLE_EQ(data.bankDays->at(2).end, 13200);
    EXPECT_EQ(outcome.result.paymentsAdded, 2);
    EXPECT_EQ(
        paymentsSummary(outcome.result),
        (QStringList{
            "Входящих платежей: 6. Записано оплат: 2. Оплачены: [15, 30]. Частично: []. Подвязано по ИНН: "
            "[]. Пропущено как уже учтённые: 2",
            "Заведено контрагентов: 1: ИП Петров Пётр Петрович — не клиент"}));

    AppData untouched = withOrganization();
    // With no statement of ours the day list is not even created: the optional stays empty.
    EXPECT_FALSE(importPayments(untouched, {fixture("foreign.txt")}).daysChanged);
    EXPECT_FALSE(untouched.bankDays);
}

TEST_F(BankStepsTest, ImportExpensesOncePerDocumentAndOnlyFromOurStatements) {
    const QString statement = fixture("statement-utf8.txt");
    // Three of the five paths hold the same two expenses, which must be written once. The foreign
    // and the unreadable file each add an error in path order, without stopping the others.
    ExpensesImport first = importExpenses(data,
                                          {statement, fixture("statement-cp1251.txt"), statement,
                                           fixture("foreign.txt"), QStringLiteral("/nonexistent")},
                                          false);
    EXPECT_EQ(first.applied.added, 2);
    EXPECT_EQ(first.applied.newCounterparties, QStringList{QStringLiteral("ООО ПЭК")});
    EXPECT_EQ(first.errors,
              (QStringList{QStringLiteral("В выписке не найдено ни одного расчётного счёта, совпадающего с "
                                          "реквизитами организаций: ") +
                               fixture("foreign.txt"),
                           QStringLiteral("Не удалось прочитать /nonexistent")}));
    EXPECT_EQ(expensesSummary(first),
              (QStringList{"Записано расходов: 2", "Заведено контрагентов: 1: ООО ПЭК",
                           "   Логистика                        1 шт         300.00",
                           "   Комиссии банка                   1 шт         150.00"}));
    // The expense is linked to the supplier created by this same import.
    EXPECT_EQ(data.expenses->at(0).counterpartyId, data.counterparties.last().id);

    // Both expenses are now stored, so a plain repeat adds nothing. Passing true writes them
    // regardless, which takes the store from 2 to 4; with no files there is nothing to write even
    // then.
    EXPECT_EQ(importExpenses(data, {statement}, false).applied.added, 0);
    EXPECT_EQ(importExpenses(data, {statement}, true).applied.added, 2);
    EXPECT_EQ(data.expenses->size(), 4);
    EXPECT_EQ(importExpenses(data, {}, true).applied.added, 0);
}
