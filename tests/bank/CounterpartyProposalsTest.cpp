/*
 * Checks which unknown payers and payees of a statement are proposed as new counterparties, how
 * several rows about one party merge, and what record is finally written. Planned payment and
 * expense rows are built by hand with a ready decision or category, so matching and categorising
 * play no part. counterpartiesToCreate() turns them into proposals without touching the store, and
 * createCounterparties() then writes these and returns the lines to show. The store already holds
 * one known counterparty and our own organisation.
 */
#include "bank/CounterpartyProposals.h"

#include "bank/ExpensePlan.h"

#include "BankTestData.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

PayRow payRow(const QString& name, const QString& inn, double amount, DecisionKind kind,
              const QString& date) {
    PayRow row;
    row.doc = incoming(QStringLiteral("1"), date, amount, QStringLiteral("Оплата"), inn, name);
    // The leading space is deliberate test data: the code under test passes the KPP on as it is,
    // while names and INNs are trimmed.
    row.doc.payerKpp = QStringLiteral(" 500101001");
    // An invoice decision needs an invoice id, so it has its own factory. The placeholder reason
    // of the other kinds must not surface, because proposals word their own reason by kind.
    row.decision = kind == DecisionKind::Invoice
                       ? Decision::invoice(QUuid::createUuid(), QStringLiteral("1"), MatchedBy::Number, {})
                       : Decision::other(kind, QStringLiteral("причина"));
    return row;
}

ExpenseRow expenseRow(const QString& name, const QString& inn, double amount, const QString& category) {
    ExpenseRow row;
    row.doc =
        outgoing(QStringLiteral("2"), QStringLiteral("02.03.2025"), amount, QStringLiteral("x"), name, inn);
    row.category = category;
    return row;
}

} // namespace

class ProposalTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = withOrganization();
        // Spaces around the stored INN make sure that it is compared trimmed.
        addCounterparty(data, QStringLiteral("ООО «Известный»"), QStringLiteral(" 5001000001 "));
    }
    AppData data;
};

TEST_F(ProposalTest, WhoIsLeftOut) {
    struct Case {
        const char* name;
        const char* inn;
        DecisionKind kind;
        bool proposed;
    };
    // Left out in turn: a noise row, a blank name, our own INN, a known INN under another name,
    // and a known name that differs in case, quotes and a final dot. The last three go by name
    // alone: a bank, the treasury and the post, the post even with an INN nobody has.
    const Case cases[] = {
        {"ООО Новый", "5001000002", DecisionKind::Invoice, true},
        {"ООО Новый", "5001000002", DecisionKind::Noise, false},
        {"   ", "", DecisionKind::Unmatched, false},
        {"ООО Наше", "7701234567", DecisionKind::Unmatched, false},
        {"ООО Другое имя", "5001000001", DecisionKind::Unmatched, false},
        {"ооо известный.", "", DecisionKind::Unmatched, false},
        {"ПАО СБЕРБАНК", "", DecisionKind::Unmatched, false},
        {"УФК по г. Москве", "", DecisionKind::Unmatched, false},
        {"АО Почта России", "5001000003", DecisionKind::Unmatched, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One row per call, so that no row can merge with another and hide the result.
        const QList<NewCounterparty> proposals =
            counterpartiesToCreate(data,
                                   {payRow(QString::fromUtf8(c.name), QString::fromUtf8(c.inn), 100, c.kind,
                                           QStringLiteral("01.03.2025"))},
                                   {});
        EXPECT_EQ(proposals.size(), c.proposed ? 1 : 0);
    }
}

TEST_F(ProposalTest, ReasonsByRow) {
    struct Case {
        DecisionKind kind;
        bool isClient;
        const char* reason;
    };
    // A payment tied to an invoice makes a client even when it is a repeat or an overpayment.
    // Money that matched nothing still gives a proposal, but as no client.
    const Case cases[] = {
        {DecisionKind::Invoice, true, "оплата по счёту из выписки"},
        {DecisionKind::Duplicate, true, "оплата по счёту уже учтена"},
        {DecisionKind::Overpaid, true, "оплата по счёту уже учтена"},
        {DecisionKind::Unmatched, false, "поступление, к счёту не привязалось"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const QList<NewCounterparty> proposals = counterpartiesToCreate(
            data, {payRow(QStringLiteral("ООО Новый"), {}, 10, c.kind, QStringLiteral("01.03.2025"))}, {});
        ASSERT_EQ(proposals.size(), 1);
        EXPECT_EQ(proposals[0].isClient, c.isClient);
        EXPECT_EQ(proposals[0].reason, QString::fromUtf8(c.reason));
    }
    // Logistics and supplier payments give a proposal, other expenses do not. Бумага comes first
    // although it was passed second, because 6 is more than 5.
    const QList<ExpenseRow> expenses{
        expenseRow(QStringLiteral("ООО ПЭК"), {}, 5, QStringLiteral("Логистика")),
        expenseRow(QStringLiteral("ООО Бумага"), {}, 6, QStringLiteral("Поставщикам")),
        expenseRow(QStringLiteral("ООО Аренда"), {}, 7, QStringLiteral("Прочее"))};
    const QList<NewCounterparty> suppliers = counterpartiesToCreate(data, {}, expenses);
    ASSERT_EQ(suppliers.size(), 2);
    EXPECT_EQ(suppliers[0].name, QStringLiteral("ООО Бумага"));
    EXPECT_EQ(suppliers[0].reason, QStringLiteral("мы платим этому поставщику"));
}

TEST_F(ProposalTest, MergesByInnThenByNameAndSortsByAmount) {
    // The first two rows share an INN once its space is trimmed. The two Ёлкин rows have none and
    // meet by name, with case, ё, dots and double spaces evened out. The fifth row bears the name
    // of the first but no INN, and stays apart.
    const QList<PayRow> pays{
        payRow(QStringLiteral("ООО Альфа"), QStringLiteral("5002000001"), 100, DecisionKind::Unmatched,
               QStringLiteral("05.03.2025")),
        payRow(QStringLiteral("Альфа другое"), QStringLiteral(" 5002000001"), 50, DecisionKind::Invoice,
               QStringLiteral("03.03.2025")),
        payRow(QStringLiteral("ИП Ёлкин  И.И."), {}, 10, DecisionKind::Unmatched,
               QStringLiteral("04.03.2025")),
        payRow(QStringLiteral("ип елкин и и"), {}, 20, DecisionKind::Unmatched, QStringLiteral("02.03.2025")),
        payRow(QStringLiteral("ООО Альфа"), {}, 1, DecisionKind::Unmatched, QStringLiteral("01.03.2025")),
        payRow(QStringLiteral("ООО Бета"), QStringLiteral("5002000002"), 40, DecisionKind::Unmatched,
               QStringLiteral("01.03.2025")),
    };
    const QList<ExpenseRow> expenses{expenseRow(QStringLiteral("ООО Бета"), QStringLiteral("5002000002"), 500,
                                                QStringLiteral("Поставщикам"))};
    const QList<NewCounterparty> proposals = counterpartiesToCreate(data, pays, expenses);
    ASSERT_EQ(proposals.size(), 4);
    EXPECT_EQ(proposals[0].name, QStringLiteral("ООО Бета"));
    // 40 received plus 500 paid. The supplier row also turns an unmatched payer into a client and
    // replaces the reason.
    EXPECT_DOUBLE_EQ(proposals[0].amount, 540);
    EXPECT_TRUE(proposals[0].isClient);
    EXPECT_EQ(proposals[0].reason, QStringLiteral("мы платим этому поставщику"));
    // The name of the first row is kept, while the invoice row supplies the client flag and the
    // reason. The date moves back to the earlier of the two, from 5 to 3 March.
    EXPECT_EQ(proposals[1].name, QStringLiteral("ООО Альфа"));
    EXPECT_EQ(proposals[1].inn, QStringLiteral("5002000001"));
    EXPECT_EQ(proposals[1].kpp, QStringLiteral(" 500101001"));
    EXPECT_DOUBLE_EQ(proposals[1].amount, 150);
    EXPECT_TRUE(proposals[1].isClient);
    EXPECT_EQ(proposals[1].reason, QStringLiteral("оплата по счёту из выписки"));
    EXPECT_EQ(proposals[1].date, localDay(2025, 3, 3));
    EXPECT_EQ(proposals[2].name, QStringLiteral("ИП Ёлкин  И.И."));
    EXPECT_DOUBLE_EQ(proposals[2].amount, 30);
    EXPECT_FALSE(proposals[2].isClient);
    EXPECT_EQ(proposals[2].date, localDay(2025, 3, 2));
    EXPECT_EQ(proposals[3].name, QStringLiteral("ООО Альфа"));
    EXPECT_EQ(proposals[3].inn, QString());

    // Four proposals give three records. Each is checked against the store as it stands at that
    // moment, so the Альфа without an INN finds the one just created under that name. Running the
    // same list again therefore creates nothing.
    const QStringList created = createCounterparties(data, proposals);
    EXPECT_EQ(created, (QStringList{QStringLiteral("ООО Бета"), QStringLiteral("ООО Альфа"),
                                    QStringLiteral("ИП Ёлкин  И.И. — не клиент")}));
    EXPECT_EQ(data.counterparties.size(), 4);
    EXPECT_TRUE(createCounterparties(data, proposals).isEmpty());
}

TEST_F(ProposalTest, CreatedCounterpartyRecord) {
    // The name ends in a line break and the INN has spaces around it; both must be gone from the
    // record.
    const QList<NewCounterparty> proposals =
        counterpartiesToCreate(data,
                               {payRow(QStringLiteral(" ООО Лист\n"), QStringLiteral(" 5003000001 "), 1234.5,
                                       DecisionKind::Unmatched, QStringLiteral("05.03.2025"))},
                               {});
    ASSERT_EQ(createCounterparties(data, proposals), QStringList{QStringLiteral("ООО Лист — не клиент")});
    const Counterparty& cp = data.counterparties.last();
    EXPECT_EQ(cp.name, QStringLiteral("ООО Лист"));
    EXPECT_EQ(cp.inn, QStringLiteral("5003000001"));
    EXPECT_EQ(cp.kpp, QStringLiteral(" 500101001"));
    // The comment is put together from the reason, the amount with grouped thousands and the date
    // of the payment.
    EXPECT_EQ(cp.comment, QStringLiteral("из банковской выписки: поступление, к счёту не привязалось, "
                                         "1 234,50 ₽ от "
                                         "05.03.2025"));
    EXPECT_EQ(cp.notClient, true);
    // Details that the proposal does not carry stay unset instead of becoming empty texts.
    EXPECT_FALSE(cp.ogrn || cp.bankAccount || cp.bik);
    EXPECT_EQ(cp.address, QString());
}
