#include "bank/ui/BankImportPlan.h"

#include "cli/CommandRunner.h"
#include "model/RecordCoding.h"

#include "../BankTestData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

// A payment or expense as "order number amount", for comparing what was planned with what was written.
QString entry(const QString& invoice, const QString& order, double amount) {
    return invoice + u' ' + order + u' ' + QString::number(amount, 'f', 2);
}

// The window's plan of some statement files next to what the commands do with the same files, each
// command on the same data folder as the plan saw it.
class BankImportPlanTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        data = fixtureStatementStore();
    }

    CommandRun zarnik(const QStringList& args) const {
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
        return runZarnik(args, QString());
    }

    AppData stored() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }

    AppData data;
};

} // namespace

TEST_F(BankImportPlanTest, TheWindowsPlanAndTheCommandsReadTheSameFilesAlike) {
    struct Case {
        const char* what;
        QStringList files;
        bool refused;   // none of the files shows one of our accounts
        qsizetype rows; // payment and expense rows: a refused plan still shows its documents
    };
    const Case cases[] = {
        {"our statement and one of another account",
         {fixture("statement-utf8.txt"), fixture("other-account.txt")},
         false,
         6},
        {"another account's first, then ours twice in two encodings",
         {fixture("other-account.txt"), fixture("statement-cp1251.txt"), fixture("statement-utf8.txt")},
         false,
         6},
        {"only statements of other accounts",
         {fixture("other-account.txt"), fixture("foreign.txt")},
         true,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BankImportPlan plan = planStatements(data, c.files);
        EXPECT_EQ(!plan.errors.isEmpty(), c.refused) << plan.errors.join(u'\n').toStdString();
        EXPECT_EQ(plan.payRows.size() + plan.expRows.size(), c.rows);

        // The dry run lists the plan's payment rows, its expense rows and its days.
        const CommandRun dry = zarnik(QStringList{QStringLiteral("--bank-plan")} + c.files);
        ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
        QStringList dryRows;
        for (const QString& line : dry.out.split(u'\n')) {
            if (line.startsWith(QStringLiteral("--- ")))
                break;
            if (!line.isEmpty())
                dryRows << line.mid(2, line.indexOf(u' ', line.indexOf(u'№')) - 2);
        }
        QStringList planRows;
        for (const PayRow& row : plan.payRows)
            planRows << row.doc.dateStr + QStringLiteral(" №") + row.doc.docNumber;
        std::sort(dryRows.begin(), dryRows.end());
        std::sort(planRows.begin(), planRows.end());
        EXPECT_EQ(dryRows, planRows);
        const auto checkedExpenses = std::count_if(plan.expRows.begin(), plan.expRows.end(),
                                                   [](const ExpenseRow& row) { return row.checked; });
        EXPECT_TRUE(dry.out.contains(QStringLiteral("--- расходы (исходящих): %1, помечено как расходы: %2\n")
                                         .arg(plan.expRows.size())
                                         .arg(checkedExpenses)))
            << dry.out.toStdString();
        EXPECT_TRUE(dry.out.endsWith(QStringLiteral(", дней остатков: %1\n").arg(plan.days.size())))
            << dry.out.toStdString();

        // The payment import writes the plan's checked invoice rows and its days, or nothing.
        QStringList planned;
        for (const PayRow& row : plan.payRows) {
            if (row.checked && row.decision.kind == DecisionKind::Invoice)
                planned << entry(row.decision.invoiceNumber, row.doc.docNumber, row.doc.amount);
        }
        const CommandRun payments = zarnik(QStringList{QStringLiteral("--import-payments")} + c.files);
        EXPECT_EQ(payments.status, c.refused ? 1 : 0) << payments.err.toStdString();
        const AppData afterPayments = stored();
        QStringList written;
        for (qsizetype i = 0; i < afterPayments.invoices.size(); ++i) {
            const QList<Payment> before = data.invoices[i].paymentList();
            for (const Payment& payment : afterPayments.invoices[i].paymentList()) {
                if (!before.contains(payment))
                    written << entry(afterPayments.invoices[i].number, payment.orderNumber, payment.amount);
            }
        }
        std::sort(planned.begin(), planned.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, planned);
        EXPECT_EQ(planned.isEmpty(), c.refused);
        QList<QDateTime> planDays;
        for (const BankDay& day : c.refused ? QList<BankDay>{} : plan.days)
            planDays << day.date;
        std::sort(planDays.begin(), planDays.end());
        QList<QDateTime> storedDays;
        for (const BankDay& day : afterPayments.bankDays.value_or(QList<BankDay>{}))
            storedDays << day.date;
        EXPECT_EQ(storedDays, planDays);

        // The expense import records the plan's checked expense rows, or nothing.
        QStringList plannedExpenses;
        for (const ExpenseRow& row : plan.expRows) {
            if (row.checked && !c.refused)
                plannedExpenses << entry(row.category, row.doc.docNumber, row.doc.amount);
        }
        const CommandRun expenses = zarnik(QStringList{QStringLiteral("--import-expenses")} + c.files);
        EXPECT_EQ(expenses.status, c.refused ? 1 : 0) << expenses.err.toStdString();
        QStringList recorded;
        for (const Expense& expense : stored().expenses.value_or(QList<Expense>{}))
            recorded << entry(expense.category, expense.orderNumber, expense.amount);
        EXPECT_EQ(recorded, plannedExpenses);
    }
}

TEST_F(BankImportPlanTest, AnotherAccountsStatementGivesOnlyItsDocumentsThatNameOurs) {
    const BankImportPlan alone = planStatements(data, {fixture("statement-utf8.txt")});
    const BankImportPlan both =
        planStatements(data, {fixture("statement-utf8.txt"), fixture("other-account.txt")});
    EXPECT_TRUE(both.errors.isEmpty());
    EXPECT_EQ(both.fileNames,
              (QStringList{QStringLiteral("statement-utf8.txt"), QStringLiteral("other-account.txt")}));
    // Its payment into our account is planned; its payment to a supplier of theirs is no expense of ours,
    // and its balance is not ours.
    ASSERT_EQ(both.payRows.size(), alone.payRows.size() + 1);
    EXPECT_EQ(both.payRows.last().doc.docNumber, QStringLiteral("104"));
    auto expenseDocs = [](const BankImportPlan& plan) {
        QList<BankDoc> docs;
        for (const ExpenseRow& row : plan.expRows)
            docs << row.doc;
        return docs;
    };
    EXPECT_EQ(expenseDocs(both), expenseDocs(alone));
    EXPECT_EQ(both.days, alone.days);

    const BankImportPlan unreadable =
        planStatements(data, {fixture("statement-utf8.txt"), filePath(QStringLiteral("нет.txt"))});
    EXPECT_EQ(unreadable.errors, QStringList{QStringLiteral("Не удалось прочитать файл: нет.txt")});
}
