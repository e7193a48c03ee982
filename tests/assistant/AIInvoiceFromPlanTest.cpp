/*
 * Checks how makeInvoice() turns a model's plan and the user's own request into a draft invoice
 * over a given store, and which requests wantsEmail() takes as asking for mail. The fixture opens
 * a store with two clients, a counterparty that is no client and a default organization; the tests
 * add catalogue items and past invoices to it. A line's name, unit, quantity and price can come
 * from the request, the plan, the buyer's history or the catalogue, and the tables fix which
 * source wins. A refused plan must leave the store untouched, while a success moves the number
 * counter on and leaves storing the invoice to the caller.
 */
#include "assistant/AIInvoiceFromPlan.h"

#include "model/Notifications.h"
#include "model/Store.h"

#include "TestSupport.h"

#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace {

using Ollama::AIItem;
using Ollama::AIPlan;

// A null name stands for a name the model left out, which is a different case from a blank one.
// Quantity and price are left out by default, so that a test sees what replaces them.
AIItem modelLine(const char16_t* name, std::optional<double> qty = std::nullopt,
                 std::optional<double> price = std::nullopt) {
    return {name ? std::optional<QString>(QString::fromUtf16(name)) : std::nullopt, qty, price};
}

// The list is always given here, even when it is empty; the case of a plan with no list uses a
// bare AIPlan{} instead.
AIPlan planOf(QList<AIItem> items, std::optional<QString> counterparty = std::nullopt,
              std::optional<QString> note = std::nullopt) {
    return {std::move(counterparty), std::move(items), std::move(note)};
}

// The compared part of an invoice line. The id is left out, since the expected values can't know
// it beforehand. Numbers are compared exactly, without a tolerance.
struct Line {
    QString name;
    QString unit;
    double qty = 0;
    double price = 0;

    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same namespace as
// Line. Without it a failed comparison would print the bytes of the struct.
void PrintTo(const Line& line, std::ostream* out) {
    *out << line.name.toStdString() << " | " << line.unit.toStdString() << " | " << line.qty << " | "
         << line.price;
}

// Keeps the order of the lines, so comparing the lists checks the order as well.
QList<Line> linesOf(const Invoice& invoice) {
    QList<Line> lines;
    for (const InvoiceLine& line : invoice.lines) {
        lines.append({line.name, line.unit, line.qty, line.price});
    }
    return lines;
}

Item catalogueItem(const char16_t* name, const char16_t* unit, double price) {
    Item item;
    item.name = QString::fromUtf16(name);
    item.unit = QString::fromUtf16(unit);
    item.price = price;
    return item;
}

// A store of the test's own, not the shared one: the invoice is made over the store it is given.
class AIInvoiceFromPlanTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        m_store = std::make_unique<Store>(dataDir(), Store::Password::Unread);
        m_buyer.name = QStringLiteral("ООО «Вектор»");
        m_other.name = QStringLiteral("ИП Сидоров");
        m_supplier.name = QStringLiteral("ООО «Поставщик»");
        m_supplier.notClient = true;
        m_org.name = QStringLiteral("ООО «Зарник»");
        // This rate and the 7 payment days below are what the draft must take over when
        // TheDraftsFieldsAndItsNumber reads them back.
        m_org.defaultVatRate = VatRate::R20;
        store().change([&](AppData& data) {
            data.counterparties = {m_buyer, m_other, m_supplier};
            data.organizations = {m_org};
            data.defaultOrganizationId = m_org.id;
            data.settings.defaultPaymentDays = 7;
        });
    }

    // The store works on the directory the base provides, so it is destroyed before the base
    // clears up.
    void TearDown() override {
        m_store.reset();
        TempDataDirTest::TearDown();
    }

    // The const of the fixture doesn't reach through the pointer, so callers can change the store
    // they get.
    Store& store() const { return *m_store; }
    // Replaces the whole catalogue, so a table of cases can call it for each case without
    // leftovers from the one before.
    void setItems(QList<Item> items) {
        store().change([&](AppData& data) { data.items = std::move(items); });
    }
    // A past invoice of the buyer with one line per (name, price).
    void addHistory(std::initializer_list<std::pair<const char16_t*, double>> lines, int day = 1) {
        Invoice invoice;
        // The day gives both the number and the date in January. Calls that keep the default add
        // invoices with the same number and date, which differ only in their lines and ids.
        invoice.number = QStringLiteral("%1").arg(day);
        invoice.date = QDateTime(QDate(2025, 1, day), QTime(12, 0), QTimeZone::utc());
        invoice.counterpartyId = m_buyer.id;
        invoice.status = InvoiceStatus::Paid;
        for (const auto& [name, price] : lines) {
            // The unit is fixed to "шт", while several catalogue items use "уп". That is how a
            // case can tell whether a line took its unit from the past invoice or from the
            // matching item.
            invoice.lines.append(makeInvoiceLine(QString::fromUtf16(name), QStringLiteral("шт"), 1, price));
        }
        store().change([&](AppData& data) { data.invoices.append(invoice); });
    }
    // A refusal is recorded as a failure but doesn't stop the test: the caller gets an empty
    // invoice. Callers that index its lines therefore have to check their number first.
    Invoice made(const AIPlan& plan, const QString& request) {
        const Result<Invoice, AIError> result = AIInvoiceFromPlan::makeInvoice(store(), plan, request);
        EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().message().toStdString());
        return result.ok() ? result.value() : Invoice{};
    }

    // The store gets copies of these. Later changes in the store don't show here, but the ids stay
    // the same and serve as expected values.
    Counterparty m_buyer;
    Counterparty m_other;
    Counterparty m_supplier;
    Organization m_org;
    // A pointer, because the store can only be opened once the base has set up the directory.
    std::unique_ptr<Store> m_store;
};

} // namespace

// A size in the request outranks the model's line of that size. The quantity comes from the
// request, the name and price from the buyer's history, else from the catalogue, else from the
// model's line. With 50 at 11 in the plan and "500 шт" in the request, a past price of 12 gives
// 500 at 12; with neither history nor catalogue row the result is 500 at 11.
TEST_F(AIInvoiceFromPlanTest, LinesFromThePlanAndTheRequestsSizes) {
    struct Case {
        const char* what;
        QList<Item> items;
        std::initializer_list<std::pair<const char16_t*, double>> history;
        QString request;
        QList<AIItem> plan;
        QList<Line> expected;
    };
    const QString noBuyer = QStringLiteral("счёт на пакеты");
    // Unsized lines come first, then the sizes in ascending order. A model line without a size in
    // its own name still goes if it matches a sized item: "Пакет большой" matches the one of
    // 160х250. One row serves one size only: for "60й 3 шт, 120й 5 шт" the size 60 takes "Мешок
    // 120х60х40" with 3, and 120, finding the same row, adds nothing.
    const Case cases[] = {
        {"without sizes the model's lines pass unchanged, sized names too",
         {catalogueItem(u"Пакет ПВД 105х190", u"уп", 9)},
         {},
         QStringLiteral("счёт Вектору на пакеты и ленту"),
         {modelLine(u"пакет пвд 105х190", 50, 10), modelLine(u"Лента клейкая", 2, 30)},
         {{QStringLiteral("Пакет ПВД 105х190"), QStringLiteral("уп"), 50, 10},
          {QStringLiteral("Лента клейкая"), QStringLiteral("шт"), 2, 30}}},
        {"the user's size replaces the model's line: named and priced from the buyer's history, the unit "
         "from the item that name matches",
         {catalogueItem(u"Пакет ПВД 105х190", u"уп", 9)},
         {{u"Пакет 105х190 прозрачный", 12}},
         QStringLiteral("Вектору пакет 105х190 — 500 шт"),
         {modelLine(u"Пакет 105х190", 50, 11)},
         {{QStringLiteral("Пакет 105х190 прозрачный"), QStringLiteral("уп"), 500, 12}}},
        {"without history, from the catalogue",
         {catalogueItem(u"Коробка", u"шт", 3), catalogueItem(u"Пакет ПВД 105х190", u"уп", 9)},
         {},
         QStringLiteral("пакет 105х190 — 500 шт"),
         {modelLine(u"Пакет 105х190", 50, 11)},
         {{QStringLiteral("Пакет ПВД 105х190"), QStringLiteral("уп"), 500, 9}}},
        {"known neither to the history nor the catalogue: the model's line with the user's quantity",
         {catalogueItem(u"Коробка", u"шт", 3)},
         {},
         QStringLiteral("пакет 105х190 — 500 шт"),
         {modelLine(u"Пакет 105х190", 50, 11)},
         {{QStringLiteral("Пакет 105х190"), QStringLiteral("шт"), 500, 11}}},
        {"a stand-in line takes the catalogue item its name matches (a capital Х has no size)",
         {catalogueItem(u"Пакет 160х250", u"уп", 4), catalogueItem(u"Пакет 120Х190", u"уп", 6)},
         {},
         QStringLiteral("пакет 120х190 — 30 шт"),
         {modelLine(u"пакет 120х190", 5, 0)},
         {{QStringLiteral("Пакет 120Х190"), QStringLiteral("уп"), 30, 6}}},
        {"two sizes and two sized model lines: the sizes decide, in ascending order",
         {catalogueItem(u"Пакет 105х190", u"шт", 2), catalogueItem(u"Пакет 160х250", u"шт", 4)},
         {},
         QStringLiteral("160х250 300 шт, 105х190 1 000 шт"),
         {modelLine(u"Пакет 160х250", 3, 99), modelLine(u"Пакет 105х190", 1, 99)},
         {{QStringLiteral("Пакет 105х190"), QStringLiteral("шт"), 1000, 2},
          {QStringLiteral("Пакет 160х250"), QStringLiteral("шт"), 300, 4}}},
        {"with sizes, unsized lines stay and sized ones (or lines of a sized item) go",
         {catalogueItem(u"Лента", u"рул", 30), catalogueItem(u"Пакет большой 160х250", u"шт", 4),
          catalogueItem(u"Пакет 105х190", u"шт", 2)},
         {},
         QStringLiteral("105х190 10 шт"),
         {modelLine(u"Пакет большой", 3), modelLine(u"лента", 2), modelLine(u"Пакет 105х190", 1)},
         {{QStringLiteral("Лента"), QStringLiteral("рул"), 2, 30},
          {QStringLiteral("Пакет 105х190"), QStringLiteral("шт"), 10, 2}}},
        {"a size below 50 is no size, so the model's lines decide",
         {catalogueItem(u"Пакет 40х60", u"шт", 1)},
         {},
         QStringLiteral("пакет 40х60 100 шт"),
         {modelLine(u"Пакет 40х60", 7)},
         {{QStringLiteral("Пакет 40х60"), QStringLiteral("шт"), 7, 1}}},
        {"the millimetres choose among the rows of one size",
         {catalogueItem(u"Пакет 105х190 40мм", u"шт", 3), catalogueItem(u"Пакет 105х190 50мм", u"шт", 5)},
         {},
         QStringLiteral("105х190 по 50 мм 300 шт"),
         {modelLine(u"Пакет 105х190", 1)},
         {{QStringLiteral("Пакет 105х190 50мм"), QStringLiteral("шт"), 300, 5}}},
        {"millimetres no row names: the first row",
         {catalogueItem(u"Пакет 105х190 40мм", u"шт", 3), catalogueItem(u"Пакет 105х190 50мм", u"шт", 5)},
         {},
         QStringLiteral("105х190 по 70 мм 300 шт"),
         {},
         {{QStringLiteral("Пакет 105х190 40мм"), QStringLiteral("шт"), 300, 3}}},
        {"the buyer's history wins over the catalogue, also with millimetres",
         {catalogueItem(u"Пакет 105х190 50мм", u"уп", 5)},
         {{u"Пакет 105х190 50 мм белый", 8}, {u"Пакет 105х190 40мм", 6}},
         QStringLiteral("Вектору 105х190 50мм 20 шт"),
         {},
         {{QStringLiteral("Пакет 105х190 50 мм белый"), QStringLiteral("шт"), 20, 8}}},
        {"a history row takes the unit of the catalogue item its name matches",
         {catalogueItem(u"Пакет 105х190", u"уп", 5)},
         {{u"пакет 105х190", 8}},
         QStringLiteral("Вектору 105-й 20 шт"),
         {},
         {{QStringLiteral("пакет 105х190"), QStringLiteral("уп"), 20, 8}}},
        {"a size whose row already came from a smaller size is passed over",
         {catalogueItem(u"Мешок 120х60х40", u"шт", 6)},
         {},
         QStringLiteral("60й 3 шт, 120й 5 шт"),
         {},
         {{QStringLiteral("Мешок 120х60х40"), QStringLiteral("шт"), 3, 6}}},
        {"blank and missing names are dropped",
         {},
         {},
         noBuyer,
         {modelLine(u"  \n"), modelLine(nullptr, 4, 4), modelLine(u"  Скотч\t", 1, 5)},
         {{QStringLiteral("Скотч"), QStringLiteral("шт"), 1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one store. Past invoices of an earlier case would otherwise name and
        // price the lines of the next one.
        store().change([](AppData& data) { data.invoices.clear(); });
        setItems(c.items);
        // Each pair becomes an invoice of its own, not a line of a common one.
        for (const auto& line : c.history) {
            addHistory({line});
        }
        EXPECT_EQ(linesOf(made(planOf(c.plan), c.request)), c.expected);
    }
}

// None of these requests holds a size, so the model's quantities count. One that is 0.004 off a
// whole number snaps to it, while 0.02 off stays. A price that is missing, zero or negative is
// looked up: first the buyer's last price, 12, then the catalogue's, 9, and 0 if neither has one.
TEST_F(AIInvoiceFromPlanTest, QuantitiesAndPricesOfTheModelsLines) {
    setItems({catalogueItem(u"Пакет майка", u"уп", 9), catalogueItem(u"Коробка", u"шт", 0)});
    addHistory({{u"Пакет майка", 12}});
    struct Case {
        const char* what;
        QString request;
        AIItem item;
        double qty;
        double price;
    };
    const QString withBuyer = QStringLiteral("Вектору");
    const QString withOther = QStringLiteral("Сидорову");
    const Case cases[] = {
        {"2.996 is 3", withBuyer, modelLine(u"Пакет майка", 2.996, 5), 3, 5},
        {"2.5 stays", withBuyer, modelLine(u"Пакет майка", 2.5, 5), 2.5, 5},
        {"3.02 stays", withBuyer, modelLine(u"Пакет майка", 3.02, 5), 3.02, 5},
        {"0.004 is 0", withBuyer, modelLine(u"Пакет майка", 0.004, 5), 0, 5},
        {"a missing quantity is 1", withBuyer, modelLine(u"Пакет майка", std::nullopt, 5), 1, 5},
        {"a missing price: the buyer's last one", withBuyer, modelLine(u"Пакет майка", 1), 1, 12},
        {"a negative price: the buyer's last one", withBuyer, modelLine(u"Пакет майка", 1, -3), 1, 12},
        {"a customer without history: the catalogue", withOther, modelLine(u"Пакет майка", 1, 0), 1, 9},
        {"no history and no catalogue price: 0", withBuyer, modelLine(u"Коробка", 1), 1, 0},
        {"no item at all: 0", withBuyer, modelLine(u"Фольга", 1), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Invoice invoice = made(planOf({c.item}), c.request);
        // Stops the test here if the line is missing, since the checks below index it.
        ASSERT_EQ(invoice.lines.size(), 1);
        EXPECT_EQ(invoice.lines[0].qty, c.qty);
        EXPECT_EQ(invoice.lines[0].price, c.price);
    }
}

// The request decides before the plan: "счёт Вектору" gives the buyer even though the plan names
// Сидоров. The plan's name counts only when the request names nobody. Names match in a declined
// form and without the legal form, as "Вектору" does for "ООО «Вектор»". A counterparty marked as
// no client isn't found through either of them.
TEST_F(AIInvoiceFromPlanTest, TheBuyer) {
    struct Case {
        const char* what;
        QString request;
        std::optional<QString> planned;
        std::optional<QUuid> expected;
    };
    const Case cases[] = {
        {"the request names the buyer", QStringLiteral("счёт Вектору"), QStringLiteral("ИП Сидоров"),
         m_buyer.id},
        {"the request names nobody: the plan's name", QStringLiteral("счёт на ленту"),
         QStringLiteral("Сидоров"), m_other.id},
        {"an empty request: the plan's name", QString(), QStringLiteral("Вектор"), m_buyer.id},
        {"no one anywhere", QStringLiteral("счёт на ленту"), std::nullopt, std::nullopt},
        {"a counterparty that is no client is never the buyer", QStringLiteral("счёт Поставщику"),
         QStringLiteral("ООО «Поставщик»"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Invoice invoice = made(planOf({modelLine(u"Лента", 1, 1)}, c.planned), c.request);
        EXPECT_EQ(invoice.counterpartyId, c.expected);
    }
}

// The counter at 3 lags behind the numbers in use. The highest one with the prefix is 12, compared
// as a number and not as text, so the draft gets 13 and the counter moves to 14. "черновик" holds
// no number and has no say.
TEST_F(AIInvoiceFromPlanTest, TheDraftsFieldsAndItsNumber) {
    store().change([](AppData& data) {
        data.settings.numberPrefix = QStringLiteral("А-");
        data.settings.nextNumber = 3;
        for (const char16_t* number : {u"А-7", u"А-12", u"черновик"}) {
            Invoice invoice;
            invoice.number = QString::fromUtf16(number);
            data.invoices.append(invoice);
        }
    });
    // Taken right before the call and compared with the clock right after it, so the date is
    // pinned to the moment of creation without a fixed clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Invoice invoice =
        made(planOf({modelLine(u"Лента", 1, 1)}, std::nullopt, QStringLiteral("  срочно\n")), QString());
    EXPECT_EQ(invoice.number, QStringLiteral("А-13"));
    EXPECT_EQ(store().data().settings.nextNumber, 14);
    EXPECT_EQ(store().data().invoices.size(), 3) << "the caller stores the invoice";
    EXPECT_GE(invoice.date, before);
    EXPECT_LE(invoice.date, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(invoice.organizationId, m_org.id);
    EXPECT_EQ(invoice.counterpartyId, std::nullopt);
    EXPECT_EQ(invoice.note, QString()) << "the plan's note is no printed basis";
    EXPECT_EQ(invoice.comment, QStringLiteral("срочно"));
    EXPECT_EQ(invoice.vatRate, VatRate::R20);
    EXPECT_EQ(invoice.paymentTermsDays, 7);
    EXPECT_EQ(invoice.validDays, 3);
    EXPECT_EQ(invoice.status, InvoiceStatus::Draft);
    EXPECT_EQ(invoice.payments, std::nullopt);
    EXPECT_EQ(invoice.paidOrderNumber, std::nullopt);
    EXPECT_EQ(invoice.paidOrderDate, std::nullopt);
    EXPECT_EQ(invoice.applyStampOverride, std::nullopt);
    EXPECT_EQ(invoice.applySignatureOverride, std::nullopt);
    EXPECT_EQ(invoice.finePrint, std::nullopt);
    EXPECT_EQ(invoice.torg12, std::nullopt);
    ASSERT_EQ(invoice.lines.size(), 1);
    EXPECT_FALSE(invoice.lines[0].id.isNull());

    // A missing note and one that is blank once trimmed both leave the comment unset, not empty.
    for (const std::optional<QString>& note :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \t\n"))}) {
        const Invoice next = made(planOf({modelLine(u"Лента", 1, 1)}, std::nullopt, note), QString());
        EXPECT_EQ(next.comment, std::nullopt);
        EXPECT_NE(next.id, invoice.id);
    }
}

// A size in the request has to be met by history, catalogue or a model line of that very size. For
// 105х190 a line of 160х250 can't stand in, so the whole plan is refused and the message names the
// size by its first number.
TEST_F(AIInvoiceFromPlanTest, FailuresChangeNothing) {
    setItems({catalogueItem(u"Коробка", u"шт", 3)});
    struct Case {
        const char* what;
        QString request;
        AIPlan plan;
        QString message;
    };
    const QString noLines =
        QStringLiteral("Модель не нашла позиций в запросе — повтори точнее (что, сколько, кому)");
    const Case cases[] = {
        {"a size nobody knows and no model line of it", QStringLiteral("Вектору пакет 105х190 — 500 шт"),
         planOf({modelLine(u"Пакет 160х250", 1, 1)}),
         QStringLiteral("В базе нет позиции с размером 105 — уточни название")},
        {"no items", QStringLiteral("счёт Вектору"), planOf({}), noLines},
        {"a missing list", QStringLiteral("счёт Вектору"), AIPlan{}, noLines},
        {"only blank names", QStringLiteral("счёт"), planOf({modelLine(u" "), modelLine(nullptr, 2, 2)}),
         noLines},
    };
    // A copy of all the data, so that even a number counter moved by a refused plan would show.
    const AppData before = store().data();
    int changes = 0;
    // Counting the signals also catches a change that was made and then undone, which comparing
    // the data would miss.
    const QMetaObject::Connection counting =
        QObject::connect(&Notifications::instance(), &Notifications::dataChanged, [&] { ++changes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Invoice, AIError> result = AIInvoiceFromPlan::makeInvoice(store(), c.plan, c.request);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), c.message);
    }
    EXPECT_EQ(store().data(), before);
    EXPECT_EQ(changes, 0);

    // Has to come after the comparison above, because a success moves the number counter on.
    EXPECT_TRUE(AIInvoiceFromPlan::makeInvoice(store(), planOf({modelLine(u"Коробка", 1)}), QString()).ok());
    EXPECT_EQ(changes, 1) << "a success changes the store once";
    // The notifications object outlives this test, while the lambda refers to its local counter.
    QObject::disconnect(counting);
}

// The number in use is 2^63 - 2. The draft would get 2^63 - 1, the largest signed 64-bit value,
// and the counter after it would no longer fit. The refusal has to come before anything is
// written.
TEST_F(AIInvoiceFromPlanTest, ANumberBeyond64BitsIsRefused) {
    store().change([](AppData& data) {
        Invoice invoice;
        invoice.number = QStringLiteral("9223372036854775806");
        data.invoices.append(invoice);
    });
    const AppData before = store().data();
    const Result<Invoice, AIError> result =
        AIInvoiceFromPlan::makeInvoice(store(), planOf({modelLine(u"Лента", 1, 1)}), {});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message().isEmpty());
    EXPECT_EQ(store().data(), before);
}

// Quantity, price and amount must each fit into 64-bit kopecks, which end near 9.22e16 roubles. So
// 9.3e16 is too much, and 1e9 at 1e9 fails only by its amount of 1e18. The quantity of -1e17 gets
// this message and not the one for values below zero, so the range is checked first.
TEST_F(AIInvoiceFromPlanTest, ALineBeyondTheKopeckRangeIsRefused) {
    setItems({catalogueItem(u"Пакет 105х190", u"шт", 1)});
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QString request;
        AIItem item;
        QString name;
    };
    const Case cases[] = {
        {"an infinite amount of finite numbers", QString(), modelLine(u"Лента", 1e308, 1e308),
         QStringLiteral("Лента")},
        {"an infinite quantity", QString(), modelLine(u"Лента", inf, 1), QStringLiteral("Лента")},
        {"a quantity that is no number", QString(), modelLine(u"Лента", std::nan(""), 1),
         QStringLiteral("Лента")},
        {"a price beyond the range", QString(), modelLine(u"Лента", 1, 9.3e16), QStringLiteral("Лента")},
        {"a negative quantity beyond the range", QString(), modelLine(u"Лента", -1e17, 1),
         QStringLiteral("Лента")},
        {"two numbers that fit and an amount that does not", QString(), modelLine(u"Лента", 1e9, 1e9),
         QStringLiteral("Лента")},
        {"the user's quantity of a size", QStringLiteral("пакет 105х190 — 100000000000000000000 шт"),
         modelLine(u"Пакет 105х190", 1, 1), QStringLiteral("Пакет 105х190")},
    };
    const AppData before = store().data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Invoice, AIError> result =
            AIInvoiceFromPlan::makeInvoice(store(), planOf({c.item}), c.request);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(),
                  QStringLiteral("У позиции «%1» количество, цена или сумма не число или слишком велики — "
                                 "повтори запрос точнее")
                      .arg(c.name));
        // Compared within the loop, so that the trace names the case that changed the data.
        EXPECT_EQ(store().data(), before);
    }

    // Just inside the limit: 9.2e16 roubles are 9.2e18 kopecks, and the largest 64-bit value is
    // about 9.223e18.
    const Invoice largest = made(planOf({modelLine(u"Лента", 1, 9.2e16)}), QString());
    ASSERT_EQ(largest.lines.size(), 1);
    EXPECT_EQ(largest.lines[0].amount(), 9.2e16);
}

// The check looks at the final values, after snapping and price lookup: -1.004 has become -1, and
// "Возврат тары", planned without a price, has taken -4.14 from the catalogue. A negative price in
// the plan itself isn't refused, since it counts as missing and is looked up.
TEST_F(AIInvoiceFromPlanTest, ALineBelowZeroIsRefused) {
    setItems({catalogueItem(u"Пакет майка", u"уп", 9), catalogueItem(u"Возврат тары", u"шт", -4.14)});
    struct Case {
        const char* what;
        AIItem item;
        QString name;
    };
    const Case cases[] = {
        {"a negative quantity", modelLine(u"Пакет майка", -5, 4.14), QStringLiteral("Пакет майка")},
        {"a quantity that snaps to -1", modelLine(u"Пакет майка", -1.004, 5), QStringLiteral("Пакет майка")},
        {"a negative catalogue price the line falls back to", modelLine(u"Возврат тары", 1),
         QStringLiteral("Возврат тары")},
    };
    const AppData before = store().data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good line goes ahead of the bad one. The plan is refused as a whole, and the message
        // has to name the line at fault, not the first.
        const Result<Invoice, AIError> result = AIInvoiceFromPlan::makeInvoice(
            store(), planOf({modelLine(u"Лента", 2, 3), c.item}), QStringLiteral("счёт Вектору"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(),
                  QStringLiteral("У позиции «%1» количество или цена меньше нуля — повтори запрос точнее")
                      .arg(c.name));
        EXPECT_EQ(store().data(), before);
    }
}

// Both a word for sending and a word for mail are needed: "отправь счёт" has only the first and
// "на почту" only the second. Upper case and other verb forms count as well. No store is involved,
// so this test needs no fixture.
TEST(AIWantsEmailTest, SendAndMailWords) {
    struct Case {
        const char16_t* request;
        bool wanted;
    };
    const Case cases[] = {
        {u"сделай счёт и отправь на почту", true},
        {u"отправь счёт", false},
        {u"скинь счёт на мыло", true},
        {u"пришли накладную", false},
        {u"Пришлите письмом", true},
        {u"ВЫСЛАТЬ ПО EMAIL", true},
        {u"на почту", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        const QString request = QString::fromUtf16(c.request);
        SCOPED_TRACE(request.toStdString());
        EXPECT_EQ(AIInvoiceFromPlan::wantsEmail(request), c.wanted);
    }
}
