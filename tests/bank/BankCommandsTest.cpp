/*
 * Tests the bank statement commands from two sides. BankCommandsTest runs the program over a
 * data.json written in SetUp() and checks the exit status, both output streams and the data left
 * on disk. The other tests call the functions that build the printed lines directly, which lets
 * them probe sorting, cutting and column widths with small inputs. Within one test the runs share
 * the same store, so each sees what the earlier ones wrote and their order matters.
 */
#include "cli/BankCommands.h"

#include "bank/StatementReader.h"
#include "cli/CommandRunner.h"
#include "model/RecordCoding.h"

#include "BankTestData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;
using namespace BankCommands;

namespace {} // namespace

// The three bank commands run by the real program over a temporary data folder.
class BankCommandsTest : public TempDataDirTest {
protected:
    // This override replaces the base class's SetUp(), so that one is called by name, before the
    // first file is written.
    void SetUp() override {
        TempDataDirTest::SetUp();
        AppData data = twoClientsStore();
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
    }

    CommandRun zarnik(const QStringList& args) const { return runZarnik(args, QString()); }

    // Decodes the file again on each call, so the result shows what the latest run left on disk.
    AppData stored() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }
};

TEST_F(BankCommandsTest, BankPlanPrintsAndWritesNothing) {
    // The raw bytes are compared, so even saving equal data in another layout would count as a
    // write.
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const CommandRun run = zarnik({QStringLiteral("--bank-plan"), fixture("statement-cp1251.txt")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    // The output ends with a line break, so splitting it yields eleven printed lines and an empty
    // twelfth piece.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0],
              QStringLiteral("+ 03.03.2025 №101      1500.00 → счёт 15 (счёт № 15 из назначения) | ООО "
                             "\"Ромашка\" | Оплата по СЧЁТУ № 15 от 01.03.2025, без НДС"));
    EXPECT_EQ(lines[3], QStringLiteral("--- расходы (исходящих): 2, помечено как расходы: 2"));
    EXPECT_EQ(lines[10],
              QStringLiteral("--- наших счетов в выписке: 1, входящих: 3, исходящих: 2, дней остатков: 2"));
    EXPECT_EQ(lines[11], QString());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);

    const CommandRun unreadable =
        zarnik({QStringLiteral("--bank-plan"), filePath(QStringLiteral("нет.txt"))});
    // When the file cannot be read, the message goes to the error stream, the normal output stays
    // empty and the status is 2.
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.out, QString());
    EXPECT_EQ(unreadable.err, QStringLiteral("Не удалось прочитать файл\n"));
}

TEST_F(BankCommandsTest, ImportPaymentsWritesPaymentsAndOurDays) {
    const QString missing = filePath(QStringLiteral("нет.txt"));
    const CommandRun run = zarnik({QStringLiteral("--import-payments"), fixture("statement-utf8.txt"),
                                   fixture("foreign.txt"), missing, fixture("statement-cp1251.txt")});
    // One missing file does not stop the import: the payments from the others are recorded, and
    // the failure shows in status 1 and the error stream.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              QStringLiteral("Входящих платежей: 3. Записано оплат: 2. Оплачены: [15]. Частично: [30]. "
                             "Подвязано по ИНН: []. Пропущено как уже учтённые: 0\n"
                             "Заведено контрагентов: 1: ИП Петров Пётр Петрович — не клиент\n"));
    // The statements are read as one: the same statement in two encodings counts once, and the
    // statement of other accounts among ours is not refused (none of its documents names ours).
    EXPECT_EQ(run.err, QStringLiteral("Ошибка: Не удалось прочитать файл: ") + missing + u'\n');
    const AppData data = stored();
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Paid);
    // The invoice keeps the number of the payment order that closed it, 101 from the statement.
    EXPECT_EQ(data.invoices[0].paidOrderNumber, QStringLiteral("101"));
    EXPECT_EQ(data.invoices[1].status, InvoiceStatus::PartiallyPaid);
    ASSERT_TRUE(data.bankDays);
    ASSERT_EQ(data.bankDays->size(), 2); // the foreign statement's day is not ours
    EXPECT_EQ(data.bankDays->at(0).date, localDay(2025, 3, 3));

    // The payments are already in the store from the run above, so importing the same statement
    // again adds none and still ends with 0.
    const CommandRun again = zarnik({QStringLiteral("--import-payments"), fixture("statement-utf8.txt")});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("Записано оплат: 0.")));

    // The --all switch is not taken for a path, so no file is left to read and the command stops
    // with status 2.
    const CommandRun none = zarnik({QStringLiteral("--import-payments"), QStringLiteral("--all")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, QStringLiteral("Укажите путь к файлу выписки\n"));
}

TEST_F(BankCommandsTest, ImportExpensesRecordsEachDocumentOnce) {
    // The same two expenses arrive three times in one run, twice from the same file and once in
    // another encoding, yet each is recorded once: 300 for logistics and 150 for bank fees.
    const CommandRun run = zarnik({QStringLiteral("--import-expenses"), fixture("statement-utf8.txt"),
                                   fixture("statement-cp1251.txt"), fixture("statement-utf8.txt")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Записано расходов: 2\n"
                                      "Заведено контрагентов: 1: ООО ПЭК\n"
                                      "   Логистика                        1 шт         300.00\n"
                                      "   Комиссии банка                   1 шт         150.00\n"));
    EXPECT_EQ(stored().expenses->size(), 2);

    const CommandRun repeat = zarnik({QStringLiteral("--import-expenses"), fixture("statement-utf8.txt")});
    EXPECT_EQ(repeat.out, QStringLiteral("Записано расходов: 0\n"));
    // With --all, expenses that are already stored are recorded again, so the store grows from two
    // to four. Without it, the run just above added nothing.
    const CommandRun all =
        zarnik({QStringLiteral("--import-expenses"), QStringLiteral("--all"), fixture("statement-utf8.txt")});
    EXPECT_TRUE(all.out.startsWith(QStringLiteral("Записано расходов: 2\n")));
    EXPECT_EQ(stored().expenses->size(), 4);

    // Both files are refused for different reasons, and each gets its own error line in the order
    // of the arguments. The status is 1, and the four stored expenses stay untouched.
    const CommandRun refused =
        zarnik({QStringLiteral("--import-expenses"), fixture("foreign.txt"), filePath(QStringLiteral("x"))});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, QStringLiteral("Записано расходов: 0\n"));
    EXPECT_EQ(refused.err,
              QStringLiteral("В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами "
                             "организаций: ") +
                  fixture("foreign.txt") + QStringLiteral("\nНе удалось прочитать ") +
                  filePath(QStringLiteral("x")) + u'\n');
    EXPECT_EQ(stored().expenses->size(), 4);

    // Unlike --import-payments, this command accepts a call without any path: it reports zero
    // expenses and ends with 0.
    const CommandRun onlyAll = zarnik({QStringLiteral("--import-expenses"), QStringLiteral("--all")});
    EXPECT_EQ(onlyAll.status, 0);
    EXPECT_EQ(onlyAll.out, QStringLiteral("Записано расходов: 0\n"));
}

// The lines the commands print, from plans made over the fixture store.
class BankLinesTest : public ::testing::Test {
protected:
    // Reviews the statement against the fixture store and formats the outcome, with no program run
    // and no file written.
    QStringList report(const Statement& statement) const { return planReport(review(data, statement)); }

    AppData data = fixtureStatementStore();
};

TEST_F(BankLinesTest, PlanReport) {
    const Result<Statement, BankError> statement = loadFile(fixture("statement-utf8.txt"));
    ASSERT_TRUE(statement);
    const AppData before = data;
    // A plus marks a payment matched to an invoice; an unmatched one starts with blanks and gives
    // its reason after a dot in place of the arrow. Adjacent literals join into one string, so an
    // entry ends at its comma and not at the line break. The payment of 250.00 under order 44 is
    // in the store but not in the statement, which is why it has a section of its own.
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
    EXPECT_EQ(report(statement.value()), expected);
    // Making the report must leave the store as it was, including the counterparties that are only
    // announced as new.
    EXPECT_EQ(data, before);
}

TEST_F(BankLinesTest, PlanRowsSortByDateTextThenNumberAndCutLongTexts) {
    Statement statement;
    statement.accounts = {kOurAccount};
    const QString longName = QStringLiteral("ООО Очень Длинное Название Плательщика"); // 38 characters
    // The documents are listed in reverse of the expected order. Dates compare as text, so
    // 01.03.2025 precedes 15.02.2025 although it is the later day; on equal dates the numbers also
    // compare as text, so 10 precedes 9.
    statement.docs = {incoming(QStringLiteral("9"), QStringLiteral("15.02.2025"), 20,
                               QString(58, u'ж') + u'Ы', {}, longName),
                      incoming(QStringLiteral("10"), QStringLiteral("15.02.2025"), 20, QStringLiteral("b"),
                               {}, QStringLiteral("ИП Короткий")),
                      incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), 20, QStringLiteral("c"))};
    const QStringList lines = report(statement);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  01.03.2025 №1 ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  15.02.2025 №10 ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | ИП Короткий | b")));
    // A name keeps its first 28 characters and a purpose its first 58, so the closing capital
    // letter of the purpose is dropped.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" | ") + longName.left(28) + QStringLiteral(" | ") +
                                  QString(58, u'ж')));
}

TEST_F(BankLinesTest, PlanRowsCutNamesAndPurposesAtWholeCharacters) {
    const QString gothic = QStringLiteral("\U0001D504"); // one character, two UTF-16 units
    const QString accented = QStringLiteral("е\u0301");  // a letter and its combining accent
    struct Case {
        QString name;
        QString purpose;
        QString printedName;
        QString printedPurpose;
    };
    // The 28th character of the name and the 58th of the purpose take two code units in the first
    // two cases. A cut at 28 units would split the surrogate pair or lose the accent. Thirty such
    // symbols are cut to 28, which is 56 units, and short texts pass unchanged.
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
        const QString line = report(statement).first();
        EXPECT_TRUE(
            line.endsWith(QStringLiteral(" | ") + c.printedName + QStringLiteral(" | ") + c.printedPurpose))
            << line.toStdString();
    }
}

// Names are padded on the right, counts and amounts on the left, so the columns line up for
// one-digit and two-digit counts alike. Amounts always get two decimals: 12345678.9 gains a zero,
// and 0.005 rounds up to 0.01. An empty list gives no lines.
TEST(BankLines, CategoryTotalLines) {
    EXPECT_EQ(categoryLines({{QStringLiteral("Налоги и взносы"), 1, 12345678.9},
                             {QStringLiteral("Поставщикам"), 12, 10},
                             {QStringLiteral("Прочее"), 1, 0.005}}),
              (QStringList{"   Налоги и взносы                  1 шт    12345678.90",
                           "   Поставщикам                     12 шт          10.00",
                           "   Прочее                           1 шт           0.01"}));
    EXPECT_TRUE(categoryLines({}).isEmpty());
}

TEST(BankLines, ImportSummaries) {
    PaymentOutcome payments;
    payments.incomingCount = 6;
    payments.paymentsAdded = 2;
    payments.paidNumbers = QStringList{QStringLiteral("15"), QStringLiteral("30")};
    payments.alreadyPaid = 2;
    // Empty lists still print as a pair of brackets. The line about new counterparties is left out
    // while there are none, so the summary is a single line here.
    EXPECT_EQ(paymentsSummary(payments),
              QStringList{"Входящих платежей: 6. Записано оплат: 2. Оплачены: [15, 30]. Частично: []. "
                          "Подвязано по ИНН: []. Пропущено как уже учтённые: 2"});
    // The second line takes its count from the list's length and joins the names with semicolons,
    // while invoice numbers are joined with commas.
    payments.newCounterparties = QStringList{QStringLiteral("ООО А"), QStringLiteral("ИП Б — не клиент")};
    EXPECT_EQ(paymentsSummary(payments).last(),
              QStringLiteral("Заведено контрагентов: 2: ООО А; ИП Б — не клиент"));

    ExpensesImport expenses;
    expenses.applied.added = 1;
    expenses.rows.resize(2);
    expenses.rows[0].category = QStringLiteral("Логистика");
    expenses.rows[0].doc.amount = 300;
    expenses.rows[0].checked = true;
    // The two rows differ only in the checked flag. The category line counts the checked one
    // alone, giving 1 and 300.00 instead of 2 and 600.00, while the number in the heading comes
    // from applied.added.
    expenses.rows[1] = expenses.rows[0];
    expenses.rows[1].checked = false;
    EXPECT_EQ(
        expensesSummary(expenses),
        (QStringList{"Записано расходов: 1", "   Логистика                        1 шт         300.00"}));

    // The unreadable error already ends with the path, so the line does not repeat it. The error
    // for a foreign statement carries no path, so a colon and the path are appended.
    EXPECT_EQ(refusedLine({QStringLiteral("/a.txt"), BankError::unreadable(QStringLiteral("/a.txt"))}),
              QStringLiteral("Не удалось прочитать /a.txt"));
    EXPECT_EQ(refusedLine({QStringLiteral("/b.txt"), BankError::foreignStatement()}),
              BankError::foreignStatement().message + QStringLiteral(": /b.txt"));
}
