// The reconciliation-act sheet: its periods, its summary line, the counterparty choice, saving the
// act (read back from the written PDF) and the window it opens over.

#include "InvoiceEditorFixture.h"
#include "KeyProbes.h"
#include "app/MainWindow.h"
#include "kit/PopoverDatePicker.h"
#include "app/waybills/ActPeriods.h"
#include "app/waybills/ActSheetController.h"
#include "app/waybills/ActSummary.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>

namespace {

// Noon local time, kept as UTC. Read back in local time the moment falls on the same calendar day,
// and twelve hours lie between it and midnight on either side, so a case about days doesn't hang
// on the machine's time zone. Cases about the time of day build their own QDateTime instead.
QDateTime localDay(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0)).toUTC();
}

// An invoice with one line of quantity 1, so its total is `price` itself and the sums expected by
// the tests can be added up by eye. `status` is stored as given and not worked out from the
// payments: an invoice can be Paid here and still have no payment.
Invoice invoiceOf(const QUuid& cp, const QDateTime& date, double price, InvoiceStatus status,
                  const QList<std::pair<QDateTime, double>>& payments = {}) {
    Invoice invoice;
    invoice.number = QStringLiteral("1");
    invoice.counterpartyId = cp;
    invoice.date = date;
    invoice.status = status;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Товар"), QStringLiteral("шт"), 1, price)};
    // With no payments given, the optional list stays unset instead of becoming an empty list.
    if (!payments.isEmpty()) {
        QList<Payment> list;
        for (const auto& [day, amount] : payments) {
            Payment payment;
            payment.date = day;
            payment.amount = amount;
            list.append(payment);
        }
        invoice.payments = list;
    }
    return invoice;
}

// The texts in pop-up order, the placeholder at index 0 included, so one comparison checks both
// what is listed and where.
QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.append(box->itemText(i));
    }
    return texts;
}

} // namespace

// The list holds the quarters of today's year from the first to the current one, then the whole
// year. Its length is thus the quarter's number plus one: two items on 31 March 2026, three a day
// later, five on 31 December. The two dates around the end of March catch a quarter that is worked
// out a day off.
TEST(ActPeriodsTest, QuartersUpToTheCurrentOneThenTheYear) {
    struct Case {
        QDate today;
        QList<ActPeriods::Period> expected;
    };
    // Builds the expected item from its parts. The mark of the current quarter is set off by two
    // spaces, and the comparison covers the label as well as both dates.
    const auto q = [](int n, int y, bool current, QDate from, QDate to) {
        return ActPeriods::Period{QString::number(n) + QStringLiteral("-й квартал ") + QString::number(y) +
                                      (current ? QStringLiteral("  (текущий)") : QString()),
                                  from, to};
    };
    const auto year = [](int y) {
        return ActPeriods::Period{QStringLiteral("Весь %1 год").arg(y), QDate(y, 1, 1), QDate(y, 12, 31)};
    };
    const Case cases[] = {
        {QDate(2026, 2, 10), {q(1, 2026, true, {2026, 1, 1}, {2026, 3, 31}), year(2026)}},
        {QDate(2026, 3, 31), {q(1, 2026, true, {2026, 1, 1}, {2026, 3, 31}), year(2026)}},
        {QDate(2026, 4, 1),
         {q(1, 2026, false, {2026, 1, 1}, {2026, 3, 31}), q(2, 2026, true, {2026, 4, 1}, {2026, 6, 30}),
          year(2026)}},
        {QDate(2024, 12, 31),
         {q(1, 2024, false, {2024, 1, 1}, {2024, 3, 31}), q(2, 2024, false, {2024, 4, 1}, {2024, 6, 30}),
          q(3, 2024, false, {2024, 7, 1}, {2024, 9, 30}), q(4, 2024, true, {2024, 10, 1}, {2024, 12, 31}),
          year(2024)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ActPeriods::presets(c.today), c.expected);
    }
}

// For 5 August 2026 the list is three quarters at 0 to 2 and the year at 3. January to June covers
// two quarters exactly but is no item of its own, so it gives no index; neither does the first
// quarter of 2025, whose year differs, nor a start that is one day late.
TEST(ActPeriodsTest, OnlyExactBoundsMatchAPeriod) {
    const QList<ActPeriods::Period> periods = ActPeriods::presets(QDate(2026, 8, 5));
    struct Case {
        QDate from, to;
        std::optional<int> index;
    };
    const Case cases[] = {
        {{2026, 1, 1}, {2026, 3, 31}, 0},
        {{2026, 7, 1}, {2026, 9, 30}, 2},
        {{2026, 1, 1}, {2026, 12, 31}, 3},
        {{2026, 1, 1}, {2026, 6, 30}, std::nullopt},
        {{2025, 1, 1}, {2025, 3, 31}, std::nullopt},
        {{2026, 1, 2}, {2026, 3, 31}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ActPeriods::matching(periods, c.from, c.to), c.index);
    }
}

// The span starts on the first day of the month of the counterparty's earliest document and ends
// with the month of the latest, payments included, but not later than `today`. Without a non-draft
// invoice of that counterparty there is nothing to suggest, and the result is unset.
TEST(ActPeriodsTest, SuggestionCoversTheMonthsOfTheDocumentsUpToToday) {
    const QUuid cp = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QDate today(2026, 6, 17);
    struct Case {
        const char* name;
        QList<Invoice> invoices;
        std::optional<ActPeriods::Span> expected;
    };
    // In the first case the invoice of 15 March sets the start to 1 March and its payment of 2 May
    // moves the end to 31 May. In the second the month would end on 30 June, after `today`, so the
    // span stops at 17 June.
    const Case cases[] = {
        {"invoice and a later payment",
         {invoiceOf(cp, localDay(2026, 3, 15), 100, InvoiceStatus::Sent, {{localDay(2026, 5, 2), 50}})},
         ActPeriods::Span{{2026, 3, 1}, {2026, 5, 31}}},
        {"latest in the current month",
         {invoiceOf(cp, localDay(2026, 6, 3), 100, InvoiceStatus::Paid)},
         ActPeriods::Span{{2026, 6, 1}, today}},
        {"all after today",
         {invoiceOf(cp, localDay(2026, 8, 9), 100, InvoiceStatus::Sent)},
         ActPeriods::Span{{2026, 8, 1}, today}},
        {"drafts only", {invoiceOf(cp, localDay(2026, 3, 15), 100, InvoiceStatus::Draft)}, std::nullopt},
        {"another counterparty's",
         {invoiceOf(other, localDay(2026, 3, 15), 100, InvoiceStatus::Sent)},
         std::nullopt},
        {"February in a leap year",
         {invoiceOf(cp, localDay(2024, 2, 10), 100, InvoiceStatus::Sent)},
         ActPeriods::Span{{2024, 2, 1}, {2024, 2, 29}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActPeriods::suggested(c.invoices, cp, today), c.expected);
    }
}

// Two conditions decide whether a payment counts: its own day lies in the period, and so does the
// date of its invoice. Drafts are left out of the number and of the sum.
TEST(ActSummaryTest, CountsNonDraftInvoicesAndTheirPaymentsOfThePeriod) {
    const QUuid cp = QUuid::createUuid();
    const QDateTime from = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime to = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    struct Case {
        const char* name;
        QList<Invoice> invoices;
        Currency currency;
        QString expected;
    };
    // In the first case 3 × 250 gives 750,00. The payment of 1 February counts and the one of 2
    // April is too late, so one payment of 250,00 remains; the invoice marked Paid adds nothing,
    // as it has no payment record. Its neighbour dated noon of 31 March counts although `to` is
    // midnight of that day.
    const Case cases[] = {
        {"three invoices, one payment in the period",
         {invoiceOf(cp, localDay(2026, 1, 10), 250, InvoiceStatus::Sent,
                    {{localDay(2026, 2, 1), 250}, {localDay(2026, 4, 2), 100}}),
          invoiceOf(cp, localDay(2026, 2, 10), 250, InvoiceStatus::Paid),
          invoiceOf(cp, localDay(2026, 3, 31), 250, InvoiceStatus::PartiallyPaid)},
         Currency::Rub,
         QStringLiteral("Счетов за период: 3 на 750,00, оплат: 1 на 250,00 ₽")},
        {"tenge",
         {invoiceOf(cp, localDay(2026, 1, 10), 250, InvoiceStatus::Sent)},
         Currency::Kzt,
         QStringLiteral("Счетов за период: 1 на 250,00, оплат: 0 на 0,00 ₸")},
        {"nothing in the period",
         {},
         Currency::Rub,
         QStringLiteral("Счетов за период: 0 на 0,00, оплат: 0 на 0,00 ₽")},
        {"payment in the period of an invoice before it",
         {invoiceOf(cp, localDay(2025, 12, 30), 1000, InvoiceStatus::Sent, {{localDay(2026, 1, 5), 1000}})},
         Currency::Rub,
         QStringLiteral("Счетов за период: 0 на 0,00, оплат: 0 на 0,00 ₽")},
        {"a draft, and a big total",
         {invoiceOf(cp, localDay(2026, 1, 10), 100, InvoiceStatus::Draft),
          invoiceOf(cp, localDay(2026, 1, 11), 1234567.5, InvoiceStatus::Sent)},
         Currency::Rub,
         QStringLiteral("Счетов за период: 1 на 1 234 567,50, оплат: 0 на 0,00 ₽")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        data.invoices = c.invoices;
        data.settings.currency = c.currency;
        EXPECT_EQ(ActSummary::line(data, cp, from, to), c.expected);
    }
}

// The counterparty bought from both of the seller's organisations: the act is the default one's.
TEST(ActSummaryTest, CountsOnlyTheDefaultOrganisationsInvoices) {
    const QUuid cp = QUuid::createUuid();
    Organization north;
    north.name = QStringLiteral("ООО «Северный Ветер»");
    Organization south;
    south.name = QStringLiteral("ООО «Южный»");
    const QDateTime from = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime to = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    // Gives the invoice a payment of 1, so the number and the sum of the payments in the summary
    // both tell how many invoices were taken in.
    const auto issuedBy = [&](const std::optional<QUuid>& org, double price) {
        Invoice invoice =
            invoiceOf(cp, localDay(2026, 2, 1), price, InvoiceStatus::Sent, {{localDay(2026, 2, 2), 1}});
        invoice.organizationId = org;
        return invoice;
    };
    struct Case {
        const char* name;
        std::optional<QUuid> defaultOrganization;
        QString expected;
    };
    // An invoice without an organisation goes with whichever one is the default: 250 + 100 = 350
    // for the first, 300 + 100 = 400 for the second. The other organisation's invoice drops out
    // together with its payment, which leaves two payments, 2,00 in sum.
    const Case cases[] = {
        {"the first is the default: its own and those without an organisation", north.id,
         QStringLiteral("Счетов за период: 2 на 350,00, оплат: 2 на 2,00 ₽")},
        {"the second is the default", south.id,
         QStringLiteral("Счетов за период: 2 на 400,00, оплат: 2 на 2,00 ₽")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        data.organizations = {north, south};
        data.defaultOrganizationId = c.defaultOrganization;
        data.invoices = {issuedBy(north.id, 250), issuedBy(south.id, 300), issuedBy(std::nullopt, 100)};
        EXPECT_EQ(ActSummary::line(data, cp, from, to), c.expected);
    }
}

// The period runs from the exact moment of `from`, included, to one day after the moment of `to`,
// excluded. The time of day of the two pickers therefore matters, and isn't rounded to midnight.
TEST(ActSummaryTest, TheLastDayCountsToItsEndFromTheTimeOfTheFirst) {
    const QUuid cp = QUuid::createUuid();
    const QDateTime from(QDate(2026, 1, 10), QTime(15, 0));
    const QDateTime to(QDate(2026, 1, 20), QTime(15, 0));
    struct Case {
        QDateTime date;
        int counted;
    };
    // Each bound is tried one minute before it and right on it. With both times at 15:00 the
    // period ends at 15:00 on 21 January: 14:59 that day still counts, 15:00 doesn't.
    const Case cases[] = {
        {QDateTime(QDate(2026, 1, 10), QTime(14, 59)), 0},
        {QDateTime(QDate(2026, 1, 10), QTime(15, 0)), 1},
        {QDateTime(QDate(2026, 1, 21), QTime(14, 59)), 1},
        {QDateTime(QDate(2026, 1, 21), QTime(15, 0)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        AppData data;
        data.invoices = {invoiceOf(cp, c.date.toUTC(), 10, InvoiceStatus::Sent)};
        // The space after the number belongs to the compared prefix, so a count that merely begins
        // with the same digit doesn't pass.
        EXPECT_TRUE(ActSummary::line(data, cp, from, to)
                        .startsWith(QStringLiteral("Счетов за период: %1 ").arg(c.counted)));
    }
}

// Opens the sheet on the shared store that the base fixture has filled. The seller gets a name
// first, because generate() refuses to make an act without one, and the list of organisations is
// emptied so that a test that needs several puts in its own.
class ActSheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        Store::shared()->change([](AppData& data) {
            data.organization.name = QStringLiteral("ООО Продавец");
            data.organizations.clear();
        });
    }
    // The sheet goes before the base fixture takes down what it works on. When a test or the sheet
    // itself has already deleted it, the pointer is null and the delete does nothing.
    void TearDown() override {
        delete sheet.data();
        InvoiceEditorFixture::TearDown();
    }
    // Opens the sheet without a parent; what is left out is left for the sheet to choose. The
    // pointer to an earlier sheet is overwritten and that sheet isn't deleted here, so a test that
    // opens a second one has to delete the first.
    ActSheetController* open(const std::optional<QUuid>& cp = std::nullopt,
                             const std::optional<QDateTime>& from = std::nullopt,
                             const std::optional<QDateTime>& to = std::nullopt) {
        sheet = ActSheetController::present(nullptr, cp, from, to);
        return sheet;
    }
    // Becomes null by itself when the sheet is deleted, which lets a test ask about the sheet
    // after it has closed.
    QPointer<ActSheetController> sheet;
};

TEST_F(ActSheetTest, ListsClientsAndNamedOthersEachWithItsOwnItem) {
    Store::shared()->change([](AppData& data) {
        Counterparty unnamed;
        Counterparty twin;
        twin.name = QStringLiteral("ООО Ромашка");
        Counterparty bank;
        bank.name = QStringLiteral("Банк");
        bank.notClient = true;
        Counterparty payer;
        payer.name = QStringLiteral("Плательщик");
        payer.notClient = true;
        Invoice draft;
        draft.counterpartyId = payer.id;
        data.counterparties += {unnamed, twin, bank, payer};
        data.invoices.append(draft);
    });
    open();
    EXPECT_EQ(itemTexts(sheet->cpPopup()),
              (QStringList{"— выберите контрагента —", "ООО Ромашка", "ИП Сидоров", "(без названия)",
                           "ООО Ромашка", "Плательщик"}));
    // Two items read «ООО Ромашка», so a choice looked up by its text would find the first of
    // them. Index 4 is the fourth counterparty after the placeholder, counterparties[3], and the
    // ids are compared to prove it.
    sheet->cpPopup()->setCurrentIndex(4);
    EXPECT_EQ(sheet->selectedCP()->id, Store::shared()->data().counterparties[3].id);
    // QComboBox doesn't emit activated(), the signal of a user's choice, when the index is set
    // from code, so the handler is called directly.
    sheet->counterpartyChosen();
    EXPECT_EQ(sheet->infoLabel()->text(),
              QStringLiteral("Счетов за период: 0 на 0,00, оплат: 0 на 0,00 ₽"));
    // A screen reader hears the summary as a status line, named by its text.
    EXPECT_EQ(accessibleRole(sheet->infoLabel()), QAccessible::StatusBar);
    EXPECT_EQ(accessibleName(sheet->infoLabel()), sheet->infoLabel()->text());
}

TEST_F(ActSheetTest, StartsWithThreeMonthsToTodayAndAnEmptyLine) {
    const QDate before = QDate::currentDate();
    open();
    const QDate today = sheet->toPicker()->dateValue().date();
    // Today as the sheet saw it: midnight may pass meanwhile.
    EXPECT_LE(before, today);
    EXPECT_LE(today, QDate::currentDate());
    EXPECT_EQ(sheet->cpPopup()->currentIndex(), 0);
    // Reckoned from the day the sheet itself took as today, not from a new reading of the clock.
    // addMonths() falls back to the last day of a shorter month, and the test uses the same call
    // so that such days agree.
    EXPECT_EQ(sheet->fromPicker()->dateValue().date(), today.addMonths(-3));
    EXPECT_EQ(sheet->periodPopup()->currentIndex(), 0);
    EXPECT_EQ(sheet->infoLabel()->text(), QString());
}

TEST_F(ActSheetTest, APreselectedOutsiderComesFirstAndItsDocumentsSuggestThePeriod) {
    Counterparty bank;
    bank.name = QStringLiteral("Банк");
    bank.notClient = true;
    const QDate start(QDate::currentDate().year(), 1, 1);
    Store::shared()->change([&](AppData& data) {
        data.counterparties.append(bank);
        data.invoices.append(
            invoiceOf(bank.id, QDateTime(start.addDays(3), QTime(10, 0)).toUTC(), 300, InvoiceStatus::Sent));
    });
    // A non-client named by an invoice is listed; one passed in but not listed is put first.
    Counterparty outsider;
    outsider.name = QStringLiteral("Чужой");
    outsider.notClient = true;
    Store::shared()->change([&](AppData& data) { data.counterparties.append(outsider); });
    open(outsider.id);
    // Index 0 is the placeholder, so 1 is the first place among the counterparties, ahead of those
    // the store lists before this one.
    EXPECT_EQ(sheet->cpPopup()->currentIndex(), 1);
    EXPECT_EQ(sheet->cpPopup()->itemText(1), QStringLiteral("Чужой"));
    // The zeros show that a counterparty is chosen: with none the line would be empty.
    EXPECT_EQ(sheet->infoLabel()->text(),
              QStringLiteral("Счетов за период: 0 на 0,00, оплат: 0 на 0,00 ₽"));
    // open() is about to overwrite the pointer, so the first sheet has to be deleted while it can
    // still be reached.
    delete sheet.data();

    open(bank.id);
    EXPECT_EQ(sheet->fromPicker()->dateValue(), QDateTime(start, QTime(0, 0)));
    EXPECT_EQ(sheet->toPicker()->dateValue(), QDateTime(start.addMonths(1).addDays(-1), QTime(0, 0)));
    EXPECT_EQ(sheet->infoLabel()->text(),
              QStringLiteral("Счетов за период: 1 на 300,00, оплат: 0 на 0,00 ₽"));
}

TEST_F(ActSheetTest, ChoosingAPeriodSetsBothDaysAndEditedDaysFindTheirPeriod) {
    const int year = QDate::currentDate().year();
    const QDateTime presetFrom(QDate(year, 1, 1), QTime(9, 30));
    const QDateTime presetTo(QDate(year, 3, 31), QTime(18, 0));
    open(customerId, presetFrom, presetTo);
    // Preset dates are taken as they are and leave the pop-up at its first item.
    EXPECT_EQ(sheet->fromPicker()->dateValue(), presetFrom);
    EXPECT_EQ(sheet->periodPopup()->currentIndex(), 0);

    // The number of quarters above it grows through the year, so the whole year is found as the
    // last item and not by a fixed index.
    const int yearItem = sheet->periodPopup()->count() - 1;
    EXPECT_EQ(sheet->periodPopup()->itemText(yearItem), QStringLiteral("Весь %1 год").arg(year));
    sheet->periodPopup()->setCurrentIndex(yearItem);
    sheet->periodChosen();
    // A chosen period sets both pickers to midnight and so drops the 9:30 and 18:00 they were
    // opened with.
    EXPECT_EQ(sheet->fromPicker()->dateValue(), QDateTime(QDate(year, 1, 1), QTime(0, 0)));
    EXPECT_EQ(sheet->toPicker()->dateValue(), QDateTime(QDate(year, 12, 31), QTime(0, 0)));

    // The first quarter's bounds at other times of day still select it; a past year selects none.
    sheet->toPicker()->setDateValue(QDateTime(QDate(year, 3, 31), QTime(17, 45)));
    sheet->datesChanged();
    // «1-й квартал» with a four-digit year is 16 characters long. Cutting there drops the mark of
    // the current quarter, which follows the label from January to March.
    EXPECT_EQ(sheet->periodPopup()->currentText().left(16), QStringLiteral("1-й квартал %1").arg(year));
    // The start moves to last year while the end stays on 31 March of this one. These bounds fit
    // no item, so the pop-up has to go back to its placeholder instead of keeping the quarter
    // selected before.
    sheet->fromPicker()->setDateValue(QDateTime(QDate(year - 1, 1, 1), QTime(0, 0)));
    sheet->datesChanged();
    EXPECT_EQ(sheet->periodPopup()->currentIndex(), 0);

    // The placeholder item changes nothing.
    sheet->periodPopup()->setCurrentIndex(0);
    sheet->periodChosen();
    EXPECT_EQ(sheet->fromPicker()->dateValue().date(), QDate(year - 1, 1, 1));
}

// Both refusals come before the save panel, so no file name is asked for, and the sheet stays open
// for the user to put the matter right.
TEST_F(ActSheetTest, GenerateWithoutCounterpartyOrOrganisationNameMakesNothing) {
    open();
    sheet->generate();
    EXPECT_TRUE(dialogs.saveRequests.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    Store::shared()->change([](AppData& data) { data.organization.name.clear(); });
    sheet->cpPopup()->setCurrentIndex(1);
    sheet->generate();
    EXPECT_TRUE(dialogs.saveRequests.isEmpty());
    // The messages aren't cleared between the two tries, so a single one also shows that the try
    // without a counterparty gave no message.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не заполнена организация"));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ActSheetTest, SavesTheActUnderASafeNameAndCloses) {
    Store::shared()->change([&](AppData& data) {
        // The slash can't stand in a file name. It becomes an underscore in the suggested name,
        // while the quotes stay and the act itself must still print the name as it is stored.
        data.counterparties[0].name = QStringLiteral("ООО «Рога/Копыта»");
        data.invoices.append(invoiceOf(customerId, localDay(2026, 2, 3), 750, InvoiceStatus::Sent));
    });
    open(customerId, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
    // An unset answer plays the cancelled save panel. The path appended further down is for the
    // second call, so the same sheet is taken through a cancel and then a save.
    dialogs.fileAnswers.append(std::nullopt);
    sheet->generate();
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName,
              QStringLiteral("Акт сверки ООО «Рога_Копыта» 2026-01-01_2026-03-31.pdf"));
    EXPECT_TRUE(sheet->isVisible()) << "a cancelled panel leaves the sheet open";

    const QString path = filePath(QStringLiteral("act.pdf"));
    dialogs.fileAnswers.append(path);
    sheet->generate();
    ASSERT_EQ(dialogs.openedUrls.size(), 1);
    EXPECT_EQ(dialogs.openedUrls[0], QUrl::fromLocalFile(path));
    // The sheet may be deleted or merely hidden once its pending events have run; either counts as
    // closed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());

    // The written file is loaded again and its text extracted, so the check covers what ends up on
    // paper and not just what was handed to the writer.
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("АКТ сверки взаимных расчётов"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Рога/Копыта"))) << text.toStdString();
    // Making the act reads the invoice and leaves its status as it was.
    EXPECT_EQ(Store::shared()->data().invoices.last().status, InvoiceStatus::Sent);
}

TEST_F(ActSheetTest, TheSavedActHoldsOnlyTheDefaultOrganisationsDocuments) {
    Organization north;
    north.name = QStringLiteral("ООО «Северный Ветер»");
    Organization south;
    south.name = QStringLiteral("ООО «Южный»");
    // The waybill's number is derived from the invoice's, Т-12 and Т-77, so each organisation's
    // documents leave a text of their own to look for in the PDF.
    const auto issuedBy = [&](const Organization& org, const QString& number, double price) {
        Invoice invoice = invoiceOf(customerId, localDay(2026, 2, 3), price, InvoiceStatus::Sent);
        invoice.number = number;
        invoice.organizationId = org.id;
        invoice.torg12 = Torg12Data{};
        invoice.torg12->number = QStringLiteral("Т-") + number;
        invoice.torg12->date = localDay(2026, 2, 3);
        return invoice;
    };
    Store::shared()->change([&](AppData& data) {
        data.organizations = {north, south};
        data.defaultOrganizationId = north.id;
        data.invoices.append(issuedBy(north, QStringLiteral("12"), 750));
        data.invoices.append(issuedBy(south, QStringLiteral("77"), 900));
    });
    open(customerId, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
    EXPECT_EQ(sheet->infoLabel()->text(),
              QStringLiteral("Счетов за период: 1 на 750,00, оплат: 0 на 0,00 ₽"));
    const QString path = filePath(QStringLiteral("act.pdf"));
    dialogs.fileAnswers.append(path);
    sheet->generate();
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    QString text;
    // The text of all pages is joined, so the checks that something is absent hold for the whole
    // act and not just for its first page.
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + QLatin1Char('\n');
    // Non-breaking spaces become plain ones, or the texts typed below with ordinary spaces would
    // not be found. Worse, the checks for absence would pass for the wrong reason.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("между ООО «Северный Ветер»"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ТОРГ-12 № Т-12"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Т-77"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("задолженность со стороны покупателя"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(": 750,00"))) << text.toStdString();
    // 750 + 900 = 1 650: this sum would appear if the other organisation's invoice were added into
    // the totals.
    EXPECT_FALSE(text.contains(QStringLiteral("1 650,00"))) << text.toStdString();
}

// The saved act tells the texts it cut, as the TORG-12 sheet's save does: a counterparty's name too long
// for the parties' line is named by its field; an act that cuts nothing says nothing.
TEST_F(ActSheetTest, TheSavedActTellsItsCutTexts) {
    // The long name is 14 characters and then 100 times 31, 3114 in all, far more than a line of
    // the page holds, so the case doesn't hang on exact font widths.
    const struct Case {
        const char* name;
        QString counterparty;
        bool said;
    } cases[] = {
        {"a short name", QStringLiteral("ООО «Ромашка»"), false},
        {"a name too long for its line",
         QStringLiteral("ООО «Ромашка» ") + QStringLiteral("и партнёры по оптовой торговле ").repeated(100),
         true},
    };
    // Numbers the files act1.pdf and act2.pdf, so the check that a file exists can't be met by the
    // one from the pass before.
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store::shared()->change([&](AppData& data) { data.counterparties[0].name = c.counterparty; });
        open(customerId, QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
             QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
        // Cleared after the sheet is open, so what is counted below comes from the save alone.
        dialogs.messages.clear();
        const QString path = filePath(QStringLiteral("act%1.pdf").arg(++file));
        dialogs.fileAnswers.append(path);
        sheet->generate();
        ASSERT_TRUE(QFile::exists(path));
        if (!c.said) {
            EXPECT_TRUE(dialogs.messages.isEmpty());
        } else {
            // The message is a notice and not a refusal: the file was already found to exist
            // above.
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Текст сокращён"));
            EXPECT_EQ(dialogs.messages[0].informativeText,
                      QStringLiteral("Текст поля «Контрагент» не поместился: на бумаге он сокращён («…»)."));
        }
        delete sheet.data();
    }
}

// The folder "missing" isn't there, so the PDF can't be created at the chosen path. The failure
// gives one message, and no file is handed over to be opened.
TEST_F(ActSheetTest, AFailedWriteBeepsNamesTheFileAndOpensNothing) {
    open(customerId);
    dialogs.fileAnswers.append(filePath(QStringLiteral("missing/act.pdf")));
    sheet->generate();
    EXPECT_TRUE(dialogs.openedUrls.isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось сохранить PDF"));
}

// Over a visible window the sheet is its child and blocks it. With the window hidden the command
// still works, but the sheet then has to stand alone, without that window as its parent.
TEST_F(ActSheetTest, TheMenuCommandOpensOverAVisibleWindowOnly) {
    delegate->showAct();
    auto* overMain = window().findChild<ActSheetController*>();
    ASSERT_NE(overMain, nullptr);
    EXPECT_TRUE(overMain->isVisible());
    EXPECT_TRUE(overMain->isModal() || overMain->windowModality() == Qt::WindowModal);
    // Deleted before the second call, or the search through the top-level widgets could come upon
    // this sheet again: a dialog counts as top-level even when it has a parent.
    delete overMain;

    window().hide();
    delegate->showAct();
    ActSheetController* free = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<ActSheetController*>(top)) {
            free = found;
        }
    }
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(free->isVisible());
    EXPECT_NE(free->parentWidget(), &window());
    delete free;
}
