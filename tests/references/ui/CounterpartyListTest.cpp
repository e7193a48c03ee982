/*
 * Checks the list logic behind the counterparty screen without opening a window: which records a
 * filter and a query let through, what the titles and questions say, what text is shared, and how
 * a removal touches invoices. Most calls take a list of Counterparty and return a value, so a test
 * builds records with party(), calls one function and compares names or strings.
 * CounterpartyList::remove() is the exception, as it changes the AppData it is given. The tests
 * share no state, so they can run in any order.
 */
#include "references/ui/CounterpartyList.h"

#include <gtest/gtest.h>

namespace {

// Leaves notClient unset unless told otherwise, which is a third state beside true and false. No
// id is set here, yet the removal test needs two parties built this way to have different ids.
Counterparty party(const QString& name, const QString& inn = {},
                   std::optional<bool> notClient = std::nullopt) {
    Counterparty c;
    c.name = name;
    c.inn = inn;
    c.notClient = notClient;
    return c;
}

// Keeps the order of the list, so a comparison with the result checks sorting as well as
// membership.
QStringList names(const QList<Counterparty>& list) {
    QStringList out;
    for (const Counterparty& c : list) {
        out.append(c.name);
    }
    return out;
}

// Spreads the values so that a hit tells which field was searched. For instance 770101 occurs in
// the first party's kpp but not in its inn 7701234567. Phone, email and okpo are filled too, for
// the queries that must find nothing. One bank account is stored with spaces and the other
// without.
QList<Counterparty> searchBook() {
    Counterparty romashka = party(QStringLiteral("ООО «Ромашка»"), QStringLiteral("7701234567"));
    romashka.kpp = QStringLiteral("770101001");
    romashka.bankAccount = QStringLiteral("4070 2810 1234 0000 0001");
    romashka.corrAccount = QStringLiteral("30101810400000000225");
    romashka.phone = QStringLiteral("+7 495 111 22 33");
    Counterparty lily = party(QStringLiteral("ИП Лилия"), QStringLiteral("500100732259"));
    lily.address = QStringLiteral("г. Москва, ул. Тверская");
    lily.comment = QStringLiteral("Оптовик");
    lily.bankAccount = QStringLiteral("40802810000000000002");
    lily.bankName = QStringLiteral("ПАО Сбербанк");
    lily.bik = QStringLiteral("044525225");
    lily.email = QStringLiteral("lily@example.ru");
    Counterparty acme = party(QStringLiteral("ооо акме"), QStringLiteral("7800000001"));
    acme.ogrn = QStringLiteral("1027700132195");
    acme.okpo = QStringLiteral("99887766");
    return {romashka, lily, acme};
}

TEST(CounterpartyListTest, SearchLooksInTheNamedFieldsOnly) {
    struct Case {
        const char* query;
        QStringList expected;
    };
    // Blanks around a query are dropped and case is ignored, so "  ООО \t" also finds "ооо акме".
    // Spaces inside a query do not matter for account numbers: "3010 1810" finds
    // 30101810400000000225. They do matter for the INN: "7701 234" finds nothing although
    // 7701234567 is there. The last three queries occur only in phone, email and okpo, which are
    // not searched.
    const QList<Case> cases{
        {"", {"ООО «Ромашка»", "ИП Лилия", "ооо акме"}},
        {"  ООО \t", {"ООО «Ромашка»", "ооо акме"}},
        {"ромаш", {"ООО «Ромашка»"}},
        {"7701", {"ООО «Ромашка»"}},
        {"770101", {"ООО «Ромашка»"}},
        {"4070 2810", {"ООО «Ромашка»"}},
        {"40802810", {"ИП Лилия"}},
        {"7701 234", {}},
        {"тверская", {"ИП Лилия"}},
        {"оптовик", {"ИП Лилия"}},
        {"сбербанк", {"ИП Лилия"}},
        {"044525", {"ИП Лилия"}},
        {"3010 1810", {"ООО «Ромашка»"}},
        {"1027700", {"ооо акме"}},
        {"495", {}},
        {"example", {}},
        {"998877", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(CounterpartyList::rows(searchBook(), CounterpartyList::Filter::All,
                                               QString::fromUtf8(c.query))),
                  c.expected);
    }
}

// An unset mark and an explicit false both count as a client, so А and В pass the Clients filter
// while Б and Г, marked true, do not.
TEST(CounterpartyListTest, FilterOnTheMarkAndItsTitles) {
    const QList<Counterparty> all{party(QStringLiteral("А")), party(QStringLiteral("Б"), {}, true),
                                  party(QStringLiteral("В"), {}, false),
                                  party(QStringLiteral("Г"), {}, true)};
    EXPECT_EQ(names(CounterpartyList::rows(all, CounterpartyList::Filter::Clients, {})),
              (QStringList{"А", "В"}));
    EXPECT_EQ(names(CounterpartyList::rows(all, CounterpartyList::Filter::NotClients, {})),
              (QStringList{"Б", "Г"}));
    EXPECT_EQ(names(CounterpartyList::rows(all, CounterpartyList::Filter::All, {})),
              (QStringList{"А", "Б", "В", "Г"}));
    EXPECT_EQ(CounterpartyList::notClientCount(all), 2);
    EXPECT_EQ(CounterpartyList::clientsTitle(2), QStringLiteral("Клиенты (скрыто 2)"));
    // At zero the clients title drops its hidden count, while the other title keeps its "(0)".
    EXPECT_EQ(CounterpartyList::clientsTitle(0), QStringLiteral("Клиенты"));
    EXPECT_EQ(CounterpartyList::notClientsTitle(0), QStringLiteral("Только «не клиенты» (0)"));
    // An index outside the known choices, including the -1 Qt uses for no selection, falls back to
    // Clients instead of failing.
    for (int index : {-1, 0, 3, 17}) {
        EXPECT_EQ(CounterpartyList::filterFromIndex(index), CounterpartyList::Filter::Clients);
    }
}

TEST(CounterpartyListTest, ShareTextTakesFilledRequiredAndPresentOptionalFields) {
    Counterparty full = party(QStringLiteral("ООО «Ромашка»"), QStringLiteral("7701234567"));
    // The optional is set but holds an empty string, so it counts as present and gives the line
    // "ОГРН: " with nothing after it. An optional that is not set, as in the first call below,
    // gives no line.
    full.ogrn = QString();
    full.phone = QStringLiteral("+7 495");
    // The okpo and the comment are filled to show that neither reaches the shared text.
    full.okpo = QStringLiteral("123");
    full.comment = QStringLiteral("не делиться");
    full.bankAccount = QStringLiteral("40702810");
    EXPECT_EQ(
        CounterpartyList::shareText({party(QStringLiteral("ИП Лилия"), QStringLiteral("500100732259"))}),
        QStringLiteral("ИП Лилия\nИНН: 500100732259"));
    // A blank line parts the records. The second one has an empty INN, so it shrinks to its name
    // with no "ИНН:" line.
    EXPECT_EQ(CounterpartyList::shareText({full, party(QStringLiteral("Б"))}),
              QStringLiteral("ООО «Ромашка»\nИНН: 7701234567\nОГРН: \nТелефон: +7 495\nРасчётный счёт: "
                             "40702810\n\nБ"));
}

TEST(CounterpartyListTest, MarkTogglesToAbsentOnlyWhenAllAreMarked) {
    const Counterparty marked = party(QStringLiteral("А"), {}, true);
    const Counterparty client = party(QStringLiteral("Б"));
    // Clearing a mark gives nullopt, not false, so the record returns to the unset state. One
    // unmarked record in the selection is enough to make the action mark them all.
    EXPECT_EQ(CounterpartyList::toggledMark({marked, marked}), std::nullopt);
    EXPECT_EQ(CounterpartyList::toggledMark({marked, client}), std::optional<bool>(true));
    // For one record the title uses a longer wording without a number; from two on it carries the
    // count of the whole selection, so {marked, client, client} gives 3 and not the 2 that would
    // change.
    EXPECT_EQ(CounterpartyList::markTitle({marked}), QStringLiteral("Снять пометку «не клиент»"));
    EXPECT_EQ(CounterpartyList::markTitle({marked, marked}), QStringLiteral("Снять «не клиент» (2)"));
    EXPECT_EQ(CounterpartyList::markTitle({marked, client, client}),
              QStringLiteral("Пометить «не клиент» (3)"));
    EXPECT_EQ(CounterpartyList::deleteTitle(1), QStringLiteral("Удалить контрагента"));
    EXPECT_EQ(CounterpartyList::deleteTitle(4), QStringLiteral("Удалить контрагентов (4)"));
}

// With twelve records the text counts all of them, but the list stops after К8 and an ellipsis
// stands for the other four. A single record is named in the question itself.
TEST(CounterpartyListTest, DeleteQuestionNamesAtMostEight) {
    QList<Counterparty> twelve;
    for (int i = 1; i <= 12; ++i) {
        twelve.append(party(QStringLiteral("К") + QString::number(i)));
    }
    const CounterpartyList::DeleteQuestion many = CounterpartyList::deleteQuestion(twelve);
    EXPECT_EQ(many.text, QStringLiteral("Удалить контрагентов (12)?"));
    EXPECT_EQ(many.informativeText, QStringLiteral("К1, К2, К3, К4, К5, К6, К7, К8 …\nСвязанные с ними счета "
                                                   "останутся, но останутся без контрагента."));
    const CounterpartyList::DeleteQuestion one = CounterpartyList::deleteQuestion({twelve.first()});
    EXPECT_EQ(one.text, QStringLiteral("Удалить контрагента «К1»?"));
}

TEST(CounterpartyListTest, RemovingKeepsInvoicesWithoutTheirCounterparty) {
    AppData data;
    const Counterparty gone = party(QStringLiteral("А"));
    const Counterparty kept = party(QStringLiteral("Б"));
    data.counterparties = {gone, kept};
    // The removed id comes back after an invoice of the kept party, so a pass that stopped at the
    // first match would leave the last invoice linked.
    for (const QUuid& id : {gone.id, gone.id, kept.id, gone.id}) {
        Invoice invoice;
        invoice.counterpartyId = id;
        data.invoices.append(invoice);
    }
    CounterpartyList::remove(data, {gone.id});
    EXPECT_EQ(names(data.counterparties), QStringList{"Б"});
    // The size is asserted first because at() must not be called with an index out of range. All
    // four invoices stay; the removal empties links and deletes no invoice.
    ASSERT_EQ(data.invoices.size(), 4);
    EXPECT_EQ(data.invoices.at(0).counterpartyId, std::nullopt);
    EXPECT_EQ(data.invoices.at(2).counterpartyId, std::optional<QUuid>(kept.id));
    EXPECT_EQ(data.invoices.at(3).counterpartyId, std::nullopt);
}

} // namespace
