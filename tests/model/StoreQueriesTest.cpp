/*
 * Checks what Store answers about its data and what its numbering, duplicating and sample calls do
 * to that data. Each test gets its own store over a temporary folder, fills it through set() and
 * asks through store(). The table tests run their rows against that one store, so a row sees what
 * earlier rows left unless it is reset. Where a call may alter data, the test also reads
 * store().data() to see what changed and what stayed.
 */
#include "model/Store.h"

#include "TestSupport.h"
#include "model/Notifications.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// notClient has three states: unset, true and false. The default leaves it unset, which is not the
// same value as false, and the client lookup below uses all three.
Counterparty party(const QString& name, const QString& inn = QString(), std::optional<bool> notClient = {}) {
    Counterparty cp;
    cp.name = name;
    cp.inn = inn;
    cp.notClient = notClient;
    return cp;
}

Invoice numbered(const QString& number) {
    Invoice invoice;
    invoice.number = number;
    return invoice;
}

// The base class is set up first, because the store is opened on the dataDir() it provides.
class StoreQueriesTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        m_store = std::make_unique<Store>(dataDir());
    }
    // The change is in force when this returns, so a test can query on the next line.
    void set(const std::function<void(AppData&)>& change) { m_store->change(change); }
    Store& store() { return *m_store; }

    // Made in SetUp() and never reset, so it lives until GoogleTest destroys the fixture, which
    // happens after TearDown().
    std::unique_ptr<Store> m_store;
};

// Spaces around the INN are ignored in the stored record and in the query alike, but a line break
// counts as part of the value. So "5000" does not find "5000\n", while "5000\n" does.
TEST_F(StoreQueriesTest, CounterpartyByInnTrimsSpacesButNotLineBreaks) {
    set([](AppData& data) {
        // The order matters. The padded " 7701\t" stands before the exact "7701", so finding the
        // former shows that the first match in the list wins, not the closest one. The record
        // without an INN is there to catch a blank query that matches a blank field.
        data.counterparties = {party(QStringLiteral("Пустой")),
                               party(QStringLiteral("Первый"), QStringLiteral(" 7701\t")),
                               party(QStringLiteral("Второй"), QStringLiteral("7701")),
                               party(QStringLiteral("С переводом"), QStringLiteral("5000\n"))};
    });
    struct Case {
        QString inn;
        std::optional<QString> found;
    };
    // The second row pads the number with a no-break space and an em space, so trimming has to
    // cover Unicode spaces too.
    const Case cases[] = {
        {QStringLiteral("7701"), QStringLiteral("Первый")},
        {QStringLiteral("\u00a07701\u2003"), QStringLiteral("Первый")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("5000"), std::nullopt},
        {QStringLiteral("5000\n"), QStringLiteral("С переводом")},
        {QStringLiteral("9999"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inn.toStdString());
        const auto found = store().counterpartyByInn(c.inn);
        // The explicit optional gives both branches one type, so "nothing found" and "found under
        // this name" are compared in a single check.
        EXPECT_EQ(found ? std::optional<QString>(found->name) : std::nullopt, c.found);
    }
}

// Letter case, quote marks, repeated spaces, a final full stop and ё against е make no difference.
// A tab inside a name does: it is not taken for a space. A query that normalises to nothing finds
// nobody.
TEST_F(StoreQueriesTest, CounterpartyByNameComparesNormalisedNames) {
    set([](AppData& data) {
        // Both names normalise to the same text, so only the INN tells which record came back. The
        // earlier one, with "1", is expected.
        Counterparty first = party(QStringLiteral("ООО «Ромашка»"));
        first.inn = QStringLiteral("1");
        Counterparty twin = party(QStringLiteral("ооо ромашка"));
        twin.inn = QStringLiteral("2");
        data.counterparties = {first, twin, party(QStringLiteral("ИП Ёлкин")),
                               party(QStringLiteral("Табы\tвнутри"))};
    });
    // A row with inn set is checked by INN. Otherwise name is compared, and an empty name means
    // that nothing may be found.
    struct Case {
        QString query;
        std::optional<QString> inn;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {QStringLiteral("ооо ромашка"), QStringLiteral("1"), {}},
        {QStringLiteral("ООО  \"Ромашка\"."), QStringLiteral("1"), {}},
        {QStringLiteral("ип елкин"), {}, QStringLiteral("ИП Ёлкин")},
        {QStringLiteral("Табы внутри"), {}, std::nullopt},
        {QStringLiteral(" «» ."), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto found = store().counterpartyByName(c.query);
        if (c.inn) {
            // ASSERT ends the test here, before an empty optional is dereferenced.
            ASSERT_TRUE(found);
            EXPECT_EQ(found->inn, *c.inn);
        } else {
            EXPECT_EQ(found ? std::optional<QString>(found->name) : std::nullopt, c.name);
        }
    }
}

TEST_F(StoreQueriesTest, LookupsByIdClientsAndOwnAccounts) {
    Organization legacy;
    legacy.bankAccount = QStringLiteral("40702810000000000003");
    legacy.inn = QStringLiteral("7700000003");
    Organization a;
    a.bankAccount = QStringLiteral("40702810000000000001");
    a.inn = QStringLiteral(" 7700000001 ");
    Organization b; // no account, no INN
    const Counterparty client = party(QStringLiteral("Клиент"));
    const Counterparty supplier = party(QStringLiteral("Поставщик"), QString(), true);
    const Counterparty explicitClient = party(QStringLiteral("Тоже клиент"), QString(), false);
    const Invoice invoice = numbered(QStringLiteral("7"));
    set([&](AppData& data) {
        data.organization = legacy;
        data.organizations = {a, b};
        // This id stays set when the list is cleared further down. It then matches no listed
        // organisation, and the legacy account is the one reported.
        data.defaultOrganizationId = b.id;
        data.counterparties = {client, supplier, explicitClient};
        data.invoices = {invoice};
    });
    EXPECT_EQ(store().invoice(invoice.id)->number, QStringLiteral("7"));
    EXPECT_FALSE(store().invoice(QUuid::createUuid()));
    EXPECT_FALSE(store().counterparty(std::nullopt));
    EXPECT_EQ(store().counterparty(supplier.id)->name, QStringLiteral("Поставщик"));

    // Only an explicit true excludes a counterparty; unset and false both count as clients, in
    // stored order.
    const QList<Counterparty> clients = store().clientCounterparties();
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients[0].name, QStringLiteral("Клиент"));
    EXPECT_EQ(clients[1].name, QStringLiteral("Тоже клиент"));

    // The default is b (in the list), so the legacy record does not count.
    EXPECT_EQ(store().allBankAccounts(), QSet<QString>{QStringLiteral("40702810000000000001")});
    // The padded INN comes back trimmed, and the organisation without one adds no empty entry to
    // the set.
    EXPECT_EQ(store().allOrgInns(), QSet<QString>{QStringLiteral("7700000001")});
    set([](AppData& data) { data.organizations.clear(); });
    EXPECT_EQ(store().allBankAccounts(), QSet<QString>{QStringLiteral("40702810000000000003")});
}

// A missing id and an id that matches nobody both give the word "контрагент". A counterparty that
// exists with an empty name leaves that place empty instead.
TEST_F(StoreQueriesTest, InvoicePdfNameKeepsTextsButNeverLeavesItsFolder) {
    const Counterparty named = party(QStringLiteral("ООО «А/Б»"));
    const Counterparty unnamed = party(QString());
    set([&](AppData& data) { data.counterparties = {named, unnamed}; });
    Invoice invoice = numbered(QStringLiteral("7"));
    EXPECT_EQ(store().invoicePDFName(invoice), QStringLiteral("Счёт 7 — контрагент.pdf"));
    invoice.counterpartyId = QUuid::createUuid();
    EXPECT_EQ(store().invoicePDFName(invoice), QStringLiteral("Счёт 7 — контрагент.pdf"));
    invoice.counterpartyId = named.id;
    EXPECT_EQ(store().invoicePDFName(invoice), QStringLiteral("Счёт 7 — ООО «А_Б».pdf"));
    invoice.counterpartyId = unnamed.id;
    EXPECT_EQ(store().invoicePDFName(invoice), QStringLiteral("Счёт 7 — .pdf"));
    // The slash, the line break and the tab each become one underscore, giving ".._7__". The dots
    // may stay, since without a slash they cannot lead to another folder.
    invoice.number = QStringLiteral("../7\n\t");
    EXPECT_EQ(store().invoicePDFName(invoice), QStringLiteral("Счёт .._7__ — .pdf"));
}

TEST_F(StoreQueriesTest, NumberingFollowsTheLargestTrailingNumber) {
    const QString max = QString::number(std::numeric_limits<qint64>::max());
    // largest is the highest trailing number expected among the invoices; next is the number
    // offered, or empty when none can be given.
    struct Case {
        const char* what;
        QString prefix;
        QStringList numbers;
        qint64 largest;
        std::optional<QString> next;
    };
    // A number without the prefix still counts by its last digits: "Б-12" beats "А-10", so "А-13"
    // follows. A run has to end the text and fit 64 bits, so "15A", "12٣" and the twenty nines
    // contribute nothing.
    const Case cases[] = {
        {"no invoices", QStringLiteral("А-"), {}, 0, QStringLiteral("А-1")},
        {"prefix cut only when present",
         QStringLiteral("А-"),
         {QStringLiteral("А-9"), QStringLiteral("Б-12"), QStringLiteral("А-10")},
         12,
         QStringLiteral("А-13")},
        {"bare prefix and no digits",
         QStringLiteral("А-"),
         {QStringLiteral("А-"), QStringLiteral("счёт")},
         0,
         QStringLiteral("А-1")},
        {"digits in the prefix are not counted",
         QStringLiteral("2024/"),
         {QStringLiteral("2024/5")},
         5,
         QStringLiteral("2024/6")},
        {"trailing run only",
         QString(),
         {QStringLiteral("15A"), QStringLiteral("A15"), QStringLiteral("2024/5")},
         15,
         QStringLiteral("16")},
        {"leading zeros", QString(), {QStringLiteral("Н-007")}, 7, QStringLiteral("8")},
        {"other scripts' digits do not count",
         QString(),
         {QStringLiteral("12٣"), QStringLiteral("٣"), QStringLiteral("4")},
         4,
         QStringLiteral("5")},
        {"fraction sign spoils the run",
         QString(),
         {QStringLiteral("3½"), QStringLiteral("2")},
         2,
         QStringLiteral("3")},
        {"too long for 64 bits",
         QString(),
         {QStringLiteral("99999999999999999999"), QStringLiteral("3")},
         3,
         QStringLiteral("4")},
        {"largest that still has a successor pair",
         QString(),
         {QString::number(std::numeric_limits<qint64>::max() - 2)},
         std::numeric_limits<qint64>::max() - 2,
         QString::number(std::numeric_limits<qint64>::max() - 1)},
        {"within 2 of the limit",
         QString(),
         {QString::number(std::numeric_limits<qint64>::max() - 1)},
         std::numeric_limits<qint64>::max() - 1,
         std::nullopt},
        {"at the limit",
         QStringLiteral("Z"),
         {QStringLiteral("Z") + max},
         std::numeric_limits<qint64>::max(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set([&](AppData& data) {
            data.settings.numberPrefix = c.prefix;
            // Taking a number moves this counter, so each row starts it again at 1. A refused row
            // can then show that it was left alone.
            data.settings.nextNumber = 1;
            data.invoices.clear();
            for (const QString& number : c.numbers) {
                data.invoices.append(numbered(number));
            }
        });
        EXPECT_EQ(store().maxInvoiceNumberPart(), c.largest);
        EXPECT_EQ(store().nextInvoiceNumber(), c.next);
        EXPECT_EQ(store().takeNextInvoiceNumber(), c.next);
        // Taking stores the number after the one given: with 12 in use, 13 is given and 14 stored.
        // Both must fit 64 bits, hence the refusal from max - 1 upwards. The condition also keeps
        // largest + 2 from being computed, and overflowing, in those rows.
        EXPECT_EQ(store().data().settings.nextNumber, c.next ? c.largest + 2 : 1);
    }
}

// Taking a number adds no invoice, and the next number follows the invoices present, not the
// counter. Until an invoice with 5 is stored, 5 is given again.
TEST_F(StoreQueriesTest, TakingANumberNeverRaisesTheLargestInUse) {
    set([](AppData& data) { data.invoices = {numbered(QStringLiteral("4"))}; });
    EXPECT_EQ(store().takeNextInvoiceNumber(), QStringLiteral("5"));
    EXPECT_EQ(store().takeNextInvoiceNumber(), QStringLiteral("5"));
    EXPECT_EQ(store().data().settings.nextNumber, 6);
}

TEST_F(StoreQueriesTest, DuplicateIsANewDraftWithFreshIdsAndTheOrganisationsRate) {
    Organization org;
    // Differs from the invoice's own R20, so the copy shows which of the two rates it took.
    org.defaultVatRate = VatRate::None;
    Invoice paid = numbered(QStringLiteral("41"));
    paid.organizationId = org.id;
    paid.counterpartyId = QUuid::createUuid();
    paid.note = QStringLiteral("Договор 5");
    paid.comment = QStringLiteral("для себя");
    paid.vatRate = VatRate::R20;
    paid.status = InvoiceStatus::Paid;
    paid.paymentTermsDays = 10;
    paid.applyStampOverride = false;
    paid.date = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    paid.payments = QList<Payment>{Payment{}};
    paid.paidOrderNumber = QStringLiteral("123");
    paid.paidOrderDate = paid.date;
    paid.lines = {InvoiceLine{QUuid::createUuid(), QStringLiteral("Доска"), QStringLiteral("м"), 3, 120},
                  InvoiceLine{QUuid::createUuid(), QStringLiteral("Брус"), QStringLiteral("шт"), 1, 900}};
    Torg12Data torg;
    torg.number = QStringLiteral("Т-41");
    torg.date = paid.date;
    torg.basis = QStringLiteral("Основной договор");
    Torg12LineExtra extra;
    extra.country = QStringLiteral("Россия");
    // Extras are keyed by line id. Using the second line shows that each entry follows its own
    // line, not just the first.
    torg.lineExtras.insert(lineKey(paid.lines[1].id), extra);
    // This key belongs to no line; the copy must keep it unchanged.
    torg.lineExtras.insert(QStringLiteral("чужой ключ"), Torg12LineExtra{});
    paid.torg12 = torg;
    set([&](AppData& data) {
        data.organizations = {org};
        // The 50 makes the copy 51, not 42: numbering looks at all invoices, not at the one being
        // copied.
        data.invoices = {paid, numbered(QStringLiteral("50"))};
    });

    EXPECT_FALSE(store().duplicateInvoice(QUuid::createUuid()));
    EXPECT_EQ(store().data().invoices.size(), 2);

    int notifications = 0;
    // Context object of the connection. Its destruction at the end of the test disconnects the
    // lambda before the counter it refers to is gone.
    QObject observer;
    QObject::connect(&Notifications::instance(), &Notifications::dataChanged, &observer,
                     [&] { ++notifications; });
    // One second of slack, so that a date stored without its milliseconds would still pass.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const std::optional<Invoice> copy = store().duplicateInvoice(paid.id);
    ASSERT_TRUE(copy);
    EXPECT_GE(notifications, 1);
    ASSERT_EQ(store().data().invoices.size(), 3);
    EXPECT_EQ(store().data().invoices.last(), *copy);
    EXPECT_EQ(store().data().invoices.first(), paid);

    EXPECT_NE(copy->id, paid.id);
    EXPECT_EQ(copy->number, QStringLiteral("51"));
    EXPECT_EQ(store().data().settings.nextNumber, 52);
    EXPECT_GE(copy->date, before);
    EXPECT_EQ(copy->status, InvoiceStatus::Draft);
    EXPECT_EQ(copy->vatRate, VatRate::None);
    EXPECT_FALSE(copy->payments || copy->paidOrderNumber || copy->paidOrderDate);
    EXPECT_EQ(copy->note, paid.note);
    EXPECT_EQ(copy->comment, paid.comment);
    EXPECT_EQ(copy->counterpartyId, paid.counterpartyId);
    EXPECT_EQ(copy->paymentTermsDays, 10);
    EXPECT_EQ(copy->applyStampOverride, false);
    ASSERT_EQ(copy->lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->lines[i].id, paid.lines[i].id);
        EXPECT_EQ(copy->lines[i].name, paid.lines[i].name);
        EXPECT_EQ(copy->lines[i].qty, paid.lines[i].qty);
        EXPECT_EQ(copy->lines[i].price, paid.lines[i].price);
    }
    ASSERT_TRUE(copy->torg12);
    // The waybill is copied with its basis, but its number is emptied and its date renewed.
    EXPECT_EQ(copy->torg12->number, QString());
    EXPECT_GE(*copy->torg12->date, before);
    EXPECT_EQ(copy->torg12->basis, QStringLiteral("Основной договор"));
    EXPECT_EQ(copy->torg12->lineExtras.value(lineKey(copy->lines[1].id)).country, QStringLiteral("Россия"));
    EXPECT_TRUE(copy->torg12->lineExtras.contains(QStringLiteral("чужой ключ")));
    EXPECT_FALSE(copy->torg12->lineExtras.contains(lineKey(paid.lines[1].id)));
    // One entry moved to the new line's key and one foreign entry kept; the old line's key is
    // gone.
    EXPECT_EQ(copy->torg12->lineExtras.size(), 2);
}

// With the largest 64-bit number in use there is no successor, so no copy is added and the counter
// keeps its starting value.
TEST_F(StoreQueriesTest, DuplicateIsRefusedWhenNoNumberIsLeft) {
    const Invoice last = numbered(QString::number(std::numeric_limits<qint64>::max()));
    set([&](AppData& data) { data.invoices = {last}; });
    EXPECT_FALSE(store().duplicateInvoice(last.id));
    EXPECT_EQ(store().data().invoices.size(), 1);
    EXPECT_EQ(store().data().settings.nextNumber, 1);
}

// The sample invoice is returned without being stored, but its counterparty is stored. The second
// call therefore finds one and adds no other.
TEST_F(StoreQueriesTest, SampleInvoiceAddsTheSampleCounterpartyOnce) {
    const Invoice first = store().makeSampleInvoice();
    ASSERT_EQ(store().data().counterparties.size(), 1);
    const Counterparty& sample = store().data().counterparties[0];
    EXPECT_EQ(sample.name, QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(sample.inn, QStringLiteral("7701234567"));
    EXPECT_EQ(sample.kpp, QStringLiteral("770101001"));
    EXPECT_EQ(sample.address, QStringLiteral("123001, г. Москва, ул. Тестовая, д. 1"));
    EXPECT_FALSE(sample.notClient || sample.ogrn || sample.bankAccount);
    EXPECT_EQ(first.counterpartyId, sample.id);

    const Invoice second = store().makeSampleInvoice();
    EXPECT_EQ(store().data().counterparties.size(), 1);
    EXPECT_NE(second.id, first.id);
    EXPECT_TRUE(store().data().invoices.isEmpty());

    EXPECT_EQ(first.number, QStringLiteral("ОБРАЗЕЦ"));
    EXPECT_EQ(first.vatRate, VatRate::None);
    EXPECT_EQ(first.status, InvoiceStatus::Draft);
    EXPECT_FALSE(first.organizationId || first.payments || first.torg12 || first.applyStampOverride);
    ASSERT_EQ(first.lines.size(), 2);
    EXPECT_EQ(first.lines[0].name, QStringLiteral("Установка и настройка ПО"));
    EXPECT_EQ(first.lines[0].unit, QStringLiteral("шт"));
    EXPECT_EQ(first.lines[1].name, QStringLiteral("Техническая поддержка (месяц)"));
    EXPECT_EQ(first.lines[1].unit, QStringLiteral("мес"));
    EXPECT_EQ(first.lines[1].qty, 2);
    EXPECT_EQ(first.total(), 21000);
}

// Any stored counterparty will do for the sample: the first is used, and the built-in one is not
// added.
TEST_F(StoreQueriesTest, SampleUsesTheFirstStoredCounterparty) {
    set([](AppData& data) {
        data.counterparties = {party(QStringLiteral("Первый")), party(QStringLiteral("Второй"))};
    });
    EXPECT_EQ(store().makeSampleInvoice().counterpartyId, store().data().counterparties[0].id);
    EXPECT_EQ(store().data().counterparties.size(), 2);
}

} // namespace
