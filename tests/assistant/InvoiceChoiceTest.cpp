/*
 * Checks which stored invoices a recognised request selects, for making waybills and for
 * exporting. Each table row pairs a request with a small set of invoices and the expected outcome.
 * The helpers build the invoices from short rows and turn the resulting lists back into text, so
 * list order is compared along with content. The last test fixes how a period's end days are read
 * in local time.
 */
#include "assistant/AIDocIntents.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QUuid buyer = QUuid::createUuid();

// The trailing defaults let a row give just a number and a day: it is then a sent invoice of buyer
// without a note. An explicit nullopt makes an invoice with no counterparty.
struct Stored {
    const char16_t* number;
    int day = 1;
    InvoiceStatus status = InvoiceStatus::Sent;
    bool torg12 = false;
    std::optional<QUuid> cp = buyer;
};

QList<Invoice> invoices(std::initializer_list<Stored> list) {
    QList<Invoice> result;
    for (const Stored& s : list) {
        Invoice invoice;
        invoice.number = QString::fromUtf16(s.number);
        // 10:00 UTC is 13:00 in Moscow, the same calendar day, so the period cases don't depend on
        // which of the two zones is used.
        invoice.date = QDateTime(QDate(2025, 3, s.day), QTime(10, 0), QTimeZone::utc());
        invoice.status = s.status;
        invoice.counterpartyId = s.cp;
        if (s.torg12) {
            invoice.torg12 = Torg12Data{};
        }
        result.append(invoice);
    }
    return result;
}

std::string numbers(const QList<Invoice>& list) {
    QStringList texts;
    for (const Invoice& invoice : list) {
        texts.append(invoice.number);
    }
    return texts.join(u',').toStdString();
}

// All five lists go into one string, so an invoice that lands in the wrong list fails the case
// even when the expected list is right.
std::string shown(const WaybillPlan& p) {
    return "make=" + numbers(p.make) + " existing=" + numbers(p.existing) + " drafts=" + numbers(p.drafts) +
           " excluded=" + numbers(p.excluded) + " missing=" + p.missing.join(u',').toStdString();
}

constexpr InvoiceStatus draft = InvoiceStatus::Draft;

} // namespace

TEST(InvoiceChoiceTest, WaybillPlans) {
    using Waybill = AIDocIntent::Waybill;
    // Each case starts from a default Waybill and sets just the fields it is about, so the rest
    // keep their defaults.
    const auto waybill = [](auto fill) {
        Waybill w;
        fill(w);
        return w;
    };
    const QUuid other = QUuid::createUuid();
    struct Case {
        const char* name;
        Waybill w;
        QList<Invoice> stored;
        std::string plan;
    };
    const QList<Invoice> abc = invoices({{u"A", 1}, {u"B", 2}, {u"C", 3}});
    const Case cases[] = {
        {"all except 5: a draft and a paid invoice both numbered 5", waybill([](Waybill& w) {
             w.all = true;
             // The exception takes out both invoices numbered 5. The draft one counts as excluded
             // and is not reported under drafts.
             w.except = {QStringLiteral("5")};
         }),
         invoices({{u"5", 1, draft}, {u"6", 2}, {u"5", 3, InvoiceStatus::Paid}}),
         "make=6 existing= drafts= excluded=5,5 missing="},
        {"all but the last 2 of one", waybill([](Waybill& w) {
             w.all = true;
             // Drafts don't use up the count: invoice 1 is the only candidate and is excluded,
             // while draft 2 appears in no list at all.
             w.exceptLast = 2;
         }),
         invoices({{u"1", 1}, {u"2", 2, draft}}), "make= existing= drafts= excluded=1 missing="},
        {"all but the last and the first", waybill([](Waybill& w) {
             w.all = true;
             w.exceptLast = 1;
             // The excluded list gives the invoices dropped from the end before those dropped from
             // the start, hence C,A.
             w.exceptFirst = 1;
         }),
         abc, "make=B existing= drafts= excluded=C,A missing="},
        {"all of one counterparty, sorted", waybill([&other](Waybill& w) {
             w.all = true;
             // Invoice 8 belongs to buyer, so it is left out without being listed as excluded.
             // Invoice 9 already has a note and goes to existing.
             w.cpID = other;
         }),
         invoices({{u"9", 5, InvoiceStatus::Sent, true, other},
                   {u"8", 1},
                   {u"7", 2, InvoiceStatus::Sent, false, other}}),
         "make=7 existing=9 drafts= excluded= missing="},
        {"named numbers, one missing", waybill([](Waybill& w) {
             w.numbers = {QStringLiteral("5"), QStringLiteral("7")};
         }),
         invoices({{u"5", 1}}), "make=5 existing= drafts= excluded= missing=7"},
        {"a named draft and a named waybill", waybill([](Waybill& w) {
             // The repeated 3 is reported once. A draft asked for by number is reported under
             // drafts, unlike one passed over by a request for all.
             w.numbers = {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("3")};
         }),
         invoices({{u"2", 1, draft}, {u"3", 2, InvoiceStatus::PartiallyPaid, true}}),
         "make= existing=3 drafts=2 excluded= missing="},
        {"named but none found: no fallback", waybill([](Waybill& w) {
             w.numbers = {QStringLiteral("99")};
             // Numbers win over useLast: without that rule the plan would pick C, an invoice the
             // user did not name.
             w.useLast = true;
         }),
         abc, "make= existing= drafts= excluded= missing=99"},
        {"last 0 is one", waybill([](Waybill& w) {
             w.useLast = true;
             w.lastCount = 0;
         }),
         abc, "make=C existing= drafts= excluded= missing="},
        {"last 5 of three", waybill([](Waybill& w) {
             w.useLast = true;
             // The count is capped by what is there. Draft D is the latest but is skipped, and the
             // rest come out by date, not in stored order.
             w.lastCount = 5;
         }),
         invoices({{u"C", 3}, {u"A", 1}, {u"B", 2}, {u"D", 4, draft}}),
         "make=A,B,C existing= drafts= excluded= missing="},
        {"only the counterparty: its latest non-draft invoice", waybill([](Waybill& w) { w.cpID = buyer; }),
         invoices(
             {{u"1", 1}, {u"2", 2}, {u"3", 9, draft}, {u"4", 9, InvoiceStatus::Sent, false, std::nullopt}}),
         "make=2 existing= drafts= excluded= missing="},
        {"nothing named", waybill([](Waybill&) {}), abc, "make= existing= drafts= excluded= missing="},
        {"same date: by number value", waybill([](Waybill& w) {
             w.useLast = true;
             // With equal dates 9 precedes 10, which comparing them as text would reverse; the
             // number that is not numeric comes first.
             w.lastCount = 3;
         }),
         invoices({{u"10", 1}, {u"9", 1}, {u"А-1", 1}}),
         "make=А-1,9,10 existing= drafts= excluded= missing="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(AIDocIntents::plan(c.w, c.stored)), c.plan);
    }
}

TEST(InvoiceChoiceTest, ExportTargets) {
    using Export = AIDocIntent::Export;
    const auto exportOf = [](auto fill) {
        Export e;
        fill(e);
        return e;
    };
    // Stored out of date order on purpose. Invoices 1 and 2 share a day, so their order in the
    // results rests on the number.
    const QList<Invoice> stored = invoices({{u"3", 5, draft},
                                            {u"1", 2, InvoiceStatus::Sent, true},
                                            {u"2", 2, InvoiceStatus::Paid},
                                            {u"4", 9, InvoiceStatus::Sent, true}});
    struct Case {
        const char* name;
        Export e;
        std::string list;
        QStringList missing;
    };
    const Case cases[] = {
        {"the whole pool, drafts included", exportOf([](Export&) {}), "1,2,3,4", {}},
        {"waybills only", exportOf([](Export& e) { e.waybills = true; }), "1,4", {}},
        {"a named invoice without TORG-12 data is missing",
         exportOf([](Export& e) {
             e.waybills = true;
             // The result follows the dates, not the order of the request: 4, 2, 1 gives 1,4 with
             // 2 missing.
             e.numbers = {QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1")};
         }),
         "1,4",
         {QStringLiteral("2")}},
        {"the last 2",
         exportOf([](Export& e) {
             e.useLast = true;
             // By date the order is 1, 2, 3, 4, so the last two are 3 and 4. Draft 3 counts here,
             // while the waybill plan skips drafts.
             e.lastCount = 2;
         }),
         "3,4",
         {}},
        {"a period",
         exportOf([](Export& e) {
             // Both ends are inclusive: days 2 and 5 are in, and invoice 4 on day 9 is out.
             e.from = QDate(2025, 3, 2);
             e.to = QDate(2025, 3, 5);
         }),
         "1,2,3",
         {}},
        {"numbers outside the period are missing",
         exportOf([](Export& e) {
             e.numbers = {QStringLiteral("4"), QStringLiteral("3")};
             e.to = QDate(2025, 3, 5);
         }),
         "3",
         {QStringLiteral("4")}},
        {"another counterparty", exportOf([](Export& e) { e.cpID = QUuid::createUuid(); }), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportTargets targets = AIDocIntents::exportTargets(c.e, stored);
        EXPECT_EQ(numbers(targets.list), c.list);
        EXPECT_EQ(targets.missing, c.missing);
    }
}

TEST(InvoiceChoiceTest, TheLastDayOfAPeriodCountsWhole) {
    // Moscow time, as the test program pins it: 30 November 15:00 is in November, 1 December 00:00 is not.
    const QTimeZone moscow("Europe/Moscow");
    QList<Invoice> stored = invoices({{u"1"}, {u"2"}, {u"3"}});
    stored[0].date = QDateTime(QDate(2024, 11, 30), QTime(15, 0), moscow);
    // Midnight in Moscow is 21:00 UTC on 30 November, so comparing UTC dates would wrongly let
    // this invoice in. In the same way it would lose invoice 3, whose UTC date is 31 October.
    stored[1].date = QDateTime(QDate(2024, 12, 1), QTime(0, 0), moscow);
    stored[2].date = QDateTime(QDate(2024, 11, 1), QTime(0, 0), moscow);
    AIDocIntent::Export e;
    e.from = QDate(2024, 11, 1);
    e.to = QDate(2024, 11, 30);
    EXPECT_EQ(numbers(AIDocIntents::exportTargets(e, stored).list), "3,1");
}
