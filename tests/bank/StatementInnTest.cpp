// A statement's INN with blanks around (spaces, tabs, a no-break space) is the bare INN: every step that
// looks a counterparty up by it finds the one the bare INN finds, also one stored with blanks of its own.

#include "bank/CounterpartyProposals.h"
#include "bank/ExpensePlan.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementImports.h"
#include "bank/StatementReader.h"

#include "BankTestData.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

// Ромашка's INN in twoClientsStore(); the clean text first.
const QString kInn = QStringLiteral("5001112223");
const QStringList kInnTexts = {kInn, u' ' + kInn, kInn + u'\t', QStringLiteral(" \t") + kInn + u'\u00A0',
                               u'\u2007' + kInn + QStringLiteral("  ")};

// The store with Ромашка's INN as `stored`, and Ромашка's id.
AppData storeWithInn(const QString& stored, QUuid* romashka) {
    AppData data = twoClientsStore();
    Counterparty& cp = data.counterparties.first();
    cp.inn = stored;
    *romashka = cp.id;
    return data;
}

class StatementInnTest : public ::testing::TestWithParam<QString> {
protected:
    // Each counterparty INN as stored: bare, and with blanks of its own.
    const QStringList stored = {kInn, QStringLiteral(" ") + kInn + QStringLiteral("\t")};
};

TEST_P(StatementInnTest, APaymentIsMatchedByItsPayersInn) {
    for (const QString& inn : stored) {
        SCOPED_TRACE(inn.toStdString());
        QUuid romashka;
        const AppData data = storeWithInn(inn, &romashka);
        const struct {
            const char* what;
            QString purpose;
            MatchedBy by;
        } cases[] = {
            {"by the INN alone", QStringLiteral("Оплата за товар"), MatchedBy::PayerInn},
            // The number's invoice belongs to the payer: the INN does not contradict it.
            {"by the number, the INN agreeing", QStringLiteral("Оплата по счету № 15"), MatchedBy::Number},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QList<PayRow> rows = plan(data, {incoming(QStringLiteral("7"), QStringLiteral("03.03.2025"),
                                                            1500, c.purpose, GetParam())});
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].decision.kind, DecisionKind::Invoice) << rows[0].decision.text.toStdString();
            EXPECT_EQ(rows[0].decision.invoiceNumber, QStringLiteral("15"));
            EXPECT_EQ(rows[0].decision.matchedBy, c.by);
        }
    }
}

TEST_P(StatementInnTest, AnExpenseFindsItsPayee) {
    for (const QString& inn : stored) {
        SCOPED_TRACE(inn.toStdString());
        QUuid romashka;
        AppData data = storeWithInn(inn, &romashka);
        const QList<ExpenseRow> rows = expensePlan(
            data, {outgoing(QStringLiteral("8"), QStringLiteral("04.03.2025"), 300,
                            QStringLiteral("Оплата за товар"), QStringLiteral("Поставщик"), GetParam())});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].counterpartyId, romashka);
        // The written expense too, when its row came without one.
        QList<ExpenseRow> unlinked = rows;
        unlinked[0].counterpartyId.reset();
        unlinked[0].checked = true;
        ASSERT_EQ(applyExpenses(data, unlinked).added, 1);
        ASSERT_TRUE(data.expenses && !data.expenses->isEmpty());
        EXPECT_EQ(data.expenses->last().counterpartyId, romashka);
    }
}

TEST_P(StatementInnTest, AKnownPayerOrPayeeIsNotProposed) {
    for (const QString& inn : stored) {
        SCOPED_TRACE(inn.toStdString());
        QUuid romashka;
        const AppData data = storeWithInn(inn, &romashka);
        // Names the store does not know: only the INN tells the counterparty.
        PayRow pay;
        pay.doc = incoming(QStringLiteral("9"), QStringLiteral("05.03.2025"), 50, QStringLiteral("Аванс"),
                           GetParam(), QStringLiteral("ИП Другое Имя"));
        pay.decision = Decision::other(DecisionKind::Unmatched, QStringLiteral("причина"));
        ExpenseRow expense;
        expense.doc = outgoing(QStringLiteral("10"), QStringLiteral("05.03.2025"), 70,
                               QStringLiteral("Товар"), QStringLiteral("ООО Иное Название"), GetParam());
        expense.category = QStringLiteral("Поставщикам");
        EXPECT_EQ(counterpartiesToCreate(data, {pay}, {expense}), QList<NewCounterparty>());
        // The same rows with an INN the store does not know are proposed: one counterparty, its INN bare.
        const QString unknown = QString(GetParam()).replace(kInn, QStringLiteral("5009998887"));
        pay.doc.payerInn = unknown;
        expense.doc.payeeInn = unknown;
        const QList<NewCounterparty> proposed = counterpartiesToCreate(data, {pay}, {expense});
        ASSERT_EQ(proposed.size(), 1);
        EXPECT_EQ(proposed[0].inn, QStringLiteral("5009998887"));
    }
}

TEST_P(StatementInnTest, OurOwnInnIsATransferBetweenOurAccounts) {
    const QString own = QString(GetParam()).replace(kInn, kOurInn);
    const BankDoc doc =
        incoming(QStringLiteral("11"), QStringLiteral("06.03.2025"), 10, QStringLiteral("Перевод"), own);
    EXPECT_EQ(noiseReason(doc, {kOurInn}), QStringLiteral("перевод со своего счёта"));
}

// Read from a statement file: the value after "=" loses its blanks.
TEST_P(StatementInnTest, AStatementFilesInnIsReadBare) {
    const QString ownInn = QString(GetParam()).replace(kInn, kOurInn);
    const QString text = QStringLiteral("1CClientBankExchange\nРасчСчет=") + kOurAccount +
                         QStringLiteral("\nСекцияДокумент=Платежное поручение\nНомер=12\nДата=03.03.2025\n"
                                        "Сумма=1500\nПлательщикИНН=") +
                         GetParam() + QStringLiteral("\nПолучательИНН=") + ownInn +
                         QStringLiteral("\nПолучательСчет=") + kOurAccount +
                         QStringLiteral("\nНазначениеПлатежа=Оплата за товар\nКонецДокумента\nКонецФайла\n");
    const Statement statement = parse(text);
    ASSERT_EQ(statement.docs.size(), 1);
    EXPECT_EQ(statement.docs[0].payerInn, kInn);
    EXPECT_EQ(statement.docs[0].payeeInn, kOurInn);
    const StatementReview seen = review(twoClientsStore(), statement);
    ASSERT_EQ(seen.payRows.size(), 1);
    EXPECT_EQ(seen.payRows[0].decision.matchedBy, MatchedBy::PayerInn)
        << seen.payRows[0].decision.text.toStdString();
    EXPECT_EQ(seen.payRows[0].decision.invoiceNumber, QStringLiteral("15"));
}

INSTANTIATE_TEST_SUITE_P(InnTexts, StatementInnTest, ::testing::ValuesIn(kInnTexts),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return "text" + std::to_string(info.index);
                         });

} // namespace
