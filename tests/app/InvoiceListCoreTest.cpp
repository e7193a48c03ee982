// The invoice list's filters, orders and texts over tables of invoices, without widgets.

#include "app/invoices/InvoiceListFilter.h"
#include "app/invoices/InvoiceListOrder.h"
#include "app/invoices/InvoiceListTexts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Takes the time in the machine's own zone and converts it to UTC, so the tests that speak of days
// hold in whatever zone they run.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toUTC();
}

// An issued invoice with one line of quantity 1, so its total equals the amount. It has no
// counterparty, payments or term of its own; tests set just what they are about. The line name
// contains "Пакет" and a blank, which matters to searches.
Invoice invoice(const QString& number, const QDateTime& date = local(2025, 3, 1), double amount = 100) {
    Invoice made;
    made.number = number;
    made.date = date;
    made.status = InvoiceStatus::Sent;
    made.lines = {makeInvoiceLine(QStringLiteral("Пакет 105х190"), QStringLiteral("шт"), 1, amount)};
    return made;
}

// Invoices are compared by number alone, so the numbers within a test must differ for a result to
// be unambiguous.
QStringList numbers(const QList<Invoice>& rows) {
    QStringList list;
    for (const Invoice& row : rows) {
        list.append(row.number);
    }
    return list;
}

// The column whose stored width has that key; by date for any other.
InvoiceListModel::Column columnKeyed(const QString& key) {
    const auto& columns = InvoiceListModel::columns();
    // The index is cast to Column, which requires columns() to list the columns in the order of
    // the enum.
    for (int column = 0; column < int(columns.size()); ++column) {
        if (columns[column].id == key) {
            return InvoiceListModel::Column(column);
        }
    }
    return InvoiceListModel::Date;
}

// Takes the rows by value, so the caller's list keeps its stored order for the next sort.
QStringList sorted(QList<Invoice> rows, const AppData& data, const QString& column, bool ascending) {
    InvoiceListOrder::sortRows(rows, InvoiceListOrder::namesOf(data), columnKeyed(column), ascending);
    return numbers(rows);
}

// The rows put in one at a time, last stored first, each where the pairwise order and the stored
// position place it, as the list places a changed invoice.
QStringList placedOneByOne(const QList<Invoice>& stored, const AppData& data, const QString& column,
                           bool ascending) {
    QHash<QUuid, QString> names;
    for (const Counterparty& cp : data.counterparties) {
        names.insert(cp.id, cp.name);
    }
    // An invoice without a counterparty and one with an unknown id both get an empty name, so they
    // tie by counterparty.
    const InvoiceListOrder::NameOf nameOf = [&](const std::optional<QUuid>& id) {
        return id ? names.value(*id) : QString();
    };
    // The index in the stored list, found by id; the ids must therefore be distinct.
    const auto position = [&](const Invoice& invoice) {
        return std::find_if(stored.cbegin(), stored.cend(),
                            [&](const Invoice& i) { return i.id == invoice.id; }) -
               stored.cbegin();
    };
    const auto before = [&](const Invoice& a, const Invoice& b) {
        const int order = InvoiceListOrder::compare(a, b, columnKeyed(column), nameOf);
        // Descending turns the sign of the comparison but not the tie-break, so equal rows stand
        // in stored order both ways. Distinct positions also mean that no two different rows are
        // equivalent, which leaves each row exactly one place.
        return order != 0 ? (ascending ? order < 0 : order > 0) : position(a) < position(b);
    };
    QList<Invoice> rows;
    for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
        // lower_bound needs rows already sorted by the same comparison, and inserting at the place
        // it finds keeps them so for the next one.
        rows.insert(std::lower_bound(rows.cbegin(), rows.cend(), *it, before), *it);
    }
    return numbers(rows);
}

QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

// Runs of digits compare by value: as plain text "10" and "100" would come before "9", and "A-10"
// before "A-9". No two numbers are equal, so descending is the exact reverse.
TEST(InvoiceListOrderTest, NumbersInNaturalOrderBothWays) {
    QList<Invoice> rows;
    for (const char* number : {"100", "A-10", "9", "", "A-9", "10", "12", "B-10"}) {
        rows.append(invoice(QString::fromUtf8(number)));
    }
    const QStringList ascending{"", "9", "10", "12", "100", "A-9", "A-10", "B-10"};
    EXPECT_EQ(sorted(rows, {}, QStringLiteral("number"), true), ascending);
    EXPECT_EQ(sorted(rows, {}, QStringLiteral("number"), false), reversed(ascending));
}

// Five invoices are built so that the columns produce ties, and each column is checked both ways
// by two routes: sorting the whole list and placing the rows one by one.
TEST(InvoiceListOrderTest, EachColumnOrdersAndBreaksTiesAsItShould) {
    AppData data;
    Counterparty upper;
    upper.name = QStringLiteral("ООО ЯБЛОКО");
    Counterparty lower;
    lower.name = QStringLiteral("ооо яблоко");
    Counterparty first;
    first.name = QStringLiteral("АО Альфа");
    data.counterparties = {upper, lower, first};

    Invoice a = invoice(QStringLiteral("5"), local(2025, 3, 2), 300);
    a.counterpartyId = upper.id;
    a.status = InvoiceStatus::Draft;
    a.comment = QStringLiteral("второй");
    // Shares its instant with d and e, and its total with c, so the date and sum columns have to
    // fall back on the number.
    Invoice b = invoice(QStringLiteral("3"), local(2025, 3, 1), 100);
    b.counterpartyId = lower.id;
    b.status = InvoiceStatus::Paid;
    b.torg12 = Torg12Data{};
    Invoice c = invoice(QStringLiteral("4"), local(2025, 3, 3), 100);
    c.counterpartyId = first.id;
    c.status = InvoiceStatus::PartiallyPaid;
    c.comment = QStringLiteral("Первый");
    Invoice d = invoice(QStringLiteral("2"), local(2025, 3, 1), 200);
    d.status = InvoiceStatus::Sent;
    // A single blank is not empty, so this invoice belongs with the commented ones.
    d.comment = QStringLiteral(" ");
    Invoice e = invoice(QStringLiteral("1"), local(2025, 3, 1), 50);
    e.counterpartyId = QUuid::createUuid(); // unknown: an empty name
    e.status = InvoiceStatus::Paid;
    e.torg12 = Torg12Data{};
    // The stored order is 5, 3, 4, 2, 1; the expected ties below rest on it, so reordering this
    // list changes them.
    const QList<Invoice> rows{a, b, c, d, e};

    struct Case {
        const char* column;
        QStringList ascending;
        // Written out and not derived by reversing, because ties on stored order don't turn round:
        // by counterparty, 5 stands before 3 in both directions.
        QStringList descending;
    };
    const Case cases[] = {
        // Earlier first; the same instant by number.
        {"", {"1", "2", "3", "5", "4"}, {"4", "5", "3", "2", "1"}},
        {"date", {"1", "2", "3", "5", "4"}, {"4", "5", "3", "2", "1"}},
        {"paid", {"1", "2", "3", "5", "4"}, {"4", "5", "3", "2", "1"}},
        // No name first; names equal but for letter case keep their stored order both ways.
        {"cp", {"2", "1", "4", "5", "3"}, {"5", "3", "4", "2", "1"}},
        // The smaller total first; equal totals by number.
        {"sum", {"1", "3", "4", "2", "5"}, {"5", "2", "4", "3", "1"}},
        // Выставлен, Оплачен, Частично оплачен, Черновик; later first; same day keeps stored order.
        {"status", {"2", "3", "1", "4", "5"}, {"5", "4", "3", "1", "2"}},
        // Without TORG-12 data first, later first within each group.
        {"wb", {"4", "5", "2", "3", "1"}, {"3", "1", "2", "5", "4"}},
        // Comments (a blank one counts) before empty ones, which go by number.
        {"comment", {"2", "5", "4", "1", "3"}, {"3", "1", "4", "5", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(sorted(rows, data, QString::fromUtf8(c.column), true), c.ascending);
        EXPECT_EQ(sorted(rows, data, QString::fromUtf8(c.column), false), c.descending);
        // Both routes must agree, or a changed invoice put in its place would stand elsewhere than
        // after a full sort.
        EXPECT_EQ(placedOneByOne(rows, data, QString::fromUtf8(c.column), true), c.ascending);
        EXPECT_EQ(placedOneByOne(rows, data, QString::fromUtf8(c.column), false), c.descending);
    }
}

// Two organisations, the first being the default and the second nameless, and two counterparties.
// SetUp copies them into data, so a later edit to a member such as home would not reach data,
// while its id still identifies the copy.
class InvoiceListFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.name = QStringLiteral("ООО Зарник");
        other.name = QString();
        data.organizations = {home, other};
        data.defaultOrganizationId = home.id;
        capitals.name = QStringLiteral("ООО РОМАШКА");
        quiet.name = QStringLiteral("ИП Сидоров");
        data.counterparties = {capitals, quiet};
        // Applies to invoices without a term of their own; the overdue test counts its days from
        // this.
        data.settings.defaultPaymentDays = 5;
    }

    // The numbers come in the order apply() returns them, so the expectations check order as well
    // as choice.
    QStringList listed(const InvoiceListFilter::Conditions& conditions) const {
        return numbers(InvoiceListFilter::apply(data, conditions));
    }

    AppData data;
    Organization home;
    Organization other;
    Counterparty capitals;
    Counterparty quiet;
};

TEST_F(InvoiceListFilterTest, OrganisationCounterpartyAndPeriod) {
    // The last minute of the period's final day, with no organisation set; the next invoice is one
    // minute later and already outside.
    Invoice ownless = invoice(QStringLiteral("1"), local(2025, 3, 10, 23, 59));
    ownless.counterpartyId = capitals.id;
    Invoice home1 = invoice(QStringLiteral("2"), local(2025, 3, 11, 0, 0));
    home1.organizationId = home.id;
    // The first instant of the period's first day. East of Greenwich its UTC form falls on
    // February 28, so the filter has to compare local days for it to pass.
    Invoice away = invoice(QStringLiteral("3"), local(2025, 3, 1, 0, 0));
    away.organizationId = other.id;
    away.counterpartyId = quiet.id;
    data.invoices = {ownless, home1, away};

    struct Case {
        const char* what;
        InvoiceListFilter::Conditions conditions;
        QStringList expected;
    };
    InvoiceListFilter::Conditions all;
    InvoiceListFilter::Conditions byHome;
    byHome.organizationId = home.id;
    InvoiceListFilter::Conditions byOther;
    byOther.organizationId = other.id;
    InvoiceListFilter::Conditions byCp;
    byCp.counterpartyId = capitals.id;
    InvoiceListFilter::Conditions upToTenth;
    upToTenth.period = InvoiceListFilter::Period{QDate(2025, 3, 1), QDate(2025, 3, 10)};
    InvoiceListFilter::Conditions backwards;
    // A period whose start is after its end matches nothing; the two days are not swapped.
    backwards.period = InvoiceListFilter::Period{QDate(2025, 3, 11), QDate(2025, 3, 10)};
    const Case cases[] = {
        {"no condition", all, {"1", "2", "3"}},
        {"without an organisation belongs to the default", byHome, {"1", "2"}},
        {"another organisation", byOther, {"3"}},
        {"counterparty; none never passes", byCp, {"1"}},
        {"both days included, time of day ignored", upToTenth, {"1", "3"}},
        {"from after to", backwards, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listed(c.conditions), c.expected);
    }
}

TEST_F(InvoiceListFilterTest, SearchLooksAtNumberCommentCounterpartyAndLinesOnly) {
    Invoice byName = invoice(QStringLiteral("A-1"));
    byName.counterpartyId = capitals.id;
    Invoice byComment = invoice(QStringLiteral("A-2"));
    byComment.comment = QStringLiteral("Срочно отгрузить");
    // The line name from invoice() is replaced here and in the next two, because "Пакет 105х190"
    // would otherwise match both "пакет" and the blank.
    byComment.lines.first().name = QStringLiteral("Коробка");
    Invoice byNote = invoice(QStringLiteral("A-3"));
    // The note repeats a word of the counterparty's name, so A-3 would turn up under "ромашка" if
    // notes were searched. No searched text of this invoice has a blank, which keeps it out of
    // that case too.
    byNote.note = QStringLiteral("ромашка");
    byNote.lines.first().name = QStringLiteral("Лента");
    Invoice unknownCp = invoice(QStringLiteral("B 4"));
    // An id that no counterparty has: the search must get by without a name and still find the
    // invoice by its number.
    unknownCp.counterpartyId = QUuid::createUuid();
    unknownCp.lines.first().name = QStringLiteral("Скотч");
    data.invoices = {byName, byComment, byNote, unknownCp};

    struct Case {
        const char* search;
        QStringList expected;
    };
    const Case cases[] = {
        {"ромашка", {"A-1"}},          // capitals in the name; the printed basis is not searched
        {"срочно", {"A-2"}},           // comment
        {"пакет", {"A-1"}},            // line names
        {" ", {"A-1", "A-2", "B 4"}},  // a blank matches texts with blanks
        {"a-", {"A-1", "A-2", "A-3"}}, // number
        {"нет такого", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        InvoiceListFilter::Conditions conditions;
        conditions.search = QString::fromUtf8(c.search);
        EXPECT_EQ(listed(conditions), c.expected);
    }
}

// Each invoice sits on one side of a single condition: the term, the status or the amount paid.
TEST_F(InvoiceListFilterTest, OverdueOnlyKeepsIssuedUnpaidPastTheirTerm) {
    // A fixed moment handed to the filter through the conditions, so the result doesn't depend on
    // the day the test runs.
    const QDateTime now = local(2025, 3, 20, 12, 0);
    Invoice late = invoice(QStringLiteral("late"), now.addDays(-6)); // default 5 days
    // Due exactly now: 5 days ago plus a term of 5 days. The term has to be past, not just
    // reached, so it isn't listed, while late is a day over.
    Invoice dueNow = invoice(QStringLiteral("dueNow"), now.addDays(-5));
    Invoice noTerm = invoice(QStringLiteral("noTerm"), now.addDays(-30));
    // Zero means no term at all and doesn't fall back on the default 5 days; otherwise 30 days
    // would make it overdue.
    noTerm.paymentTermsDays = 0;
    Invoice draft = invoice(QStringLiteral("draft"), now.addDays(-30));
    draft.status = InvoiceStatus::Draft;
    // The status stays Sent, so it is the payments that keep this one out.
    Invoice paid = invoice(QStringLiteral("paid"), now.addDays(-30));
    Payment payment;
    // Short of 100 by 0.004, which still counts as paid; the 99.99 below is short by 0.01 and
    // leaves the invoice overdue.
    payment.amount = 99.996;
    paid.payments = QList<Payment>{payment};
    Invoice short1 = invoice(QStringLiteral("short"), now.addDays(-30));
    // The same object is reused: the list above holds its own copy, so paid keeps 99.996.
    payment.amount = 99.99;
    short1.payments = QList<Payment>{payment};
    data.invoices = {late, dueNow, noTerm, draft, paid, short1};
    InvoiceListFilter::Conditions conditions;
    conditions.overdueOnly = true;
    conditions.now = now;
    EXPECT_EQ(listed(conditions), (QStringList{"late", "short"}));
}

TEST_F(InvoiceListFilterTest, PopUpChoices) {
    // Same name but another id: the choices go by id, so both are offered.
    Counterparty twin;
    twin.name = capitals.name;
    Counterparty unused;
    // Has no invoices and so is not offered, although its name would come first.
    unused.name = QStringLiteral("АО Без счетов");
    Counterparty lowerCase;
    lowerCase.name = QStringLiteral("ооо ромашка");
    data.counterparties = {capitals, quiet, twin, unused, lowerCase};
    // Added in another order than the counterparties are stored in, so the expected order among
    // equal names can't come from the invoices.
    for (const Counterparty& cp : {lowerCase, twin, quiet, capitals}) {
        Invoice made = invoice(QStringLiteral("1"));
        made.counterpartyId = cp.id;
        data.invoices.append(made);
    }
    // Must add no entry, not even one with an empty name.
    data.invoices.append(invoice(QStringLiteral("no counterparty")));

    using Choice = InvoiceListFilter::Choice;
    EXPECT_EQ(InvoiceListFilter::organizationChoices(data),
              (QList<Choice>{{QStringLiteral("Все организации"), std::nullopt},
                             {QStringLiteral("ООО Зарник — по умолчанию"), home.id},
                             {QStringLiteral("(без названия)"), other.id}}));
    // By name case-insensitively; equal names (and names equal but for case) keep stored order.
    EXPECT_EQ(InvoiceListFilter::counterpartyChoices(data),
              (QList<Choice>{{QStringLiteral("Все контрагенты"), std::nullopt},
                             {quiet.name, quiet.id},
                             {capitals.name, capitals.id},
                             {twin.name, twin.id},
                             {lowerCase.name, lowerCase.id}}));
    // The default mark goes by the id in data and not by position. Index 2 is the second
    // organisation, as index 0 is the choice of all.
    data.defaultOrganizationId = other.id;
    EXPECT_EQ(InvoiceListFilter::organizationChoices(data)[2].title,
              QStringLiteral("(без названия) — по умолчанию"));
}

// The last two digits decide first: 11 to 14 take "счетов", hence 111 too. Otherwise a last digit
// of 1 gives "счёт", 2 to 4 give "счета" and the rest "счетов", so 21 reads like 1 and 22 like 2.
TEST(InvoiceListTextsTest, CountTakesTheRussianPlural) {
    struct Case {
        qsizetype count;
        const char* text;
    };
    const Case cases[] = {{0, "0 счетов"},    {1, "1 счёт"},     {2, "2 счета"},    {4, "4 счета"},
                          {5, "5 счетов"},    {11, "11 счетов"}, {12, "12 счетов"}, {14, "14 счетов"},
                          {21, "21 счёт"},    {22, "22 счета"},  {25, "25 счетов"}, {111, "111 счетов"},
                          {1001, "1001 счёт"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(InvoiceListTexts::countText(c.count), QString::fromUtf8(c.text));
    }
}

// The answer has three values: none where the status claims no payment, true where the records
// don't contradict it, false where they do.
TEST(InvoiceListTextsTest, PaidMarksAreBorneOutOnlyByEnoughPayments) {
    Payment payment;
    struct Case {
        const char* what;
        InvoiceStatus status;
        // No records differs from too small a payment: a paid invoice without any is believed,
        // while one with 99.99 of 100 recorded is not.
        std::optional<double> paid; // none: no payment records
        double total;
        // Empty for drafts and issued invoices, even when a payment is recorded, as with 50 of 100
        // on the issued one.
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"draft", InvoiceStatus::Draft, std::nullopt, 100, std::nullopt},
        {"issued", InvoiceStatus::Sent, 50, 100, std::nullopt},
        {"paid without records", InvoiceStatus::Paid, std::nullopt, 100, true},
        {"paid in full", InvoiceStatus::Paid, 99.996, 100, true},
        {"paid short", InvoiceStatus::Paid, 99.99, 100, false},
        {"paid, zero total", InvoiceStatus::Paid, 10, 0, false},
        {"partly paid", InvoiceStatus::PartiallyPaid, 100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Invoice made = invoice(QStringLiteral("1"), local(2025, 3, 1), c.total);
        made.status = c.status;
        // Without an amount the payments keep their default, which is the case of no records.
        if (c.paid) {
            payment.amount = *c.paid;
            made.payments = QList<Payment>{payment};
        }
        EXPECT_EQ(InvoiceListTexts::statusBorneOut(made), c.expected);
    }
    // Paid 1500 of 1000: the rest is shown as 0,00 and not as minus 500.
    Invoice over = invoice(QStringLiteral("1"), local(2025, 3, 1), 1000);
    over.status = InvoiceStatus::PartiallyPaid;
    payment.amount = 1500;
    over.payments = QList<Payment>{payment};
    EXPECT_EQ(InvoiceListTexts::statusToolTip(over),
              QStringLiteral(
                  "Помечен «Частично оплачен», но оплат записано на 1 500,00 из 1 000,00 — остаток 0,00."));
}

TEST(InvoiceListTextsTest, OverdueTooltipNamesTheDueDayAndTheRest) {
    // The total is 1234.5 and 234.5 is paid, so 1000 remains to be received in both checks.
    Invoice late = invoice(QStringLiteral("1"), local(2025, 3, 1), 1234.5);
    late.paymentTermsDays = 10;
    Payment payment;
    payment.amount = 234.5;
    late.payments = QList<Payment>{payment};
    // The invoice's own 10 days win over the default 5 passed last: March 1 plus 10 is March 11.
    // The 7 days overdue are printed as given, not worked out from the dates.
    EXPECT_EQ(InvoiceListTexts::overdueToolTip(late, 7, 5),
              QStringLiteral("Просрочка 7 дн.: срок оплаты 11.03.2025, осталось получить 1 000,00"));
    // Without its own term the last argument applies, and March 1 plus 5 gives March 6; the 7
    // stays as passed.
    late.paymentTermsDays.reset();
    EXPECT_EQ(InvoiceListTexts::overdueToolTip(late, 7, 5),
              QStringLiteral("Просрочка 7 дн.: срок оплаты 06.03.2025, осталось получить 1 000,00"));
}
