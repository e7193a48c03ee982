/*
 * Checks the one-time fix-ups that bring older data up to date: replacing a former footer, turning
 * a legacy order number into a payment, taking VAT off, and marking underpaid invoices as partly
 * paid. The last three change AppData in place, return a report that is empty when no invoice
 * changed, and set a done flag that stops a second run. The plain tests call the fix-ups directly
 * on data built in memory. The MigrationsOnLoadTest ones go through Store, whose constructor reads
 * data.json, applies the fix-ups and prints their reports to stderr.
 */
#include "model/Migrations.h"

#include "StderrCapture.h"
#include "TestSupport.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <gtest/gtest.h>

namespace {

// The two dates differ on purpose: a payment dated 10 May can only have fallen back to the invoice
// date, one dated 20 May took the order's.
const QDateTime kInvoiceDate(QDate(2023, 5, 10), QTime(9, 0), Qt::UTC);
const QDateTime kOrderDate(QDate(2023, 5, 20), QTime(0, 0), Qt::UTC);

// A single line with quantity 1 keeps the arithmetic visible: the subtotal is the price, and only
// the rate moves the total away from it.
Invoice invoice(const QString& number, double price, VatRate rate = VatRate::None) {
    Invoice result;
    result.number = number;
    result.date = kInvoiceDate;
    result.vatRate = rate;
    result.lines = {
        InvoiceLine{QUuid::createUuid(), QStringLiteral("Услуги"), QStringLiteral("шт"), 1, price}};
    return result;
}

Payment payment(double amount) {
    Payment p;
    p.amount = amount;
    return p;
}

// The done flags keep their defaults here, so each fix-up still has to run. The one organisation
// is also the default and keeps its default VAT rate, which lets the VAT fix-up go ahead.
AppData notMigrated() {
    AppData data;
    Organization org;
    data.organizations = {org};
    data.defaultOrganizationId = org.id;
    return data;
}

TEST(MigrationsTest, FormerFootersAreReplaced) {
    struct Case {
        QString footer;
        QString after;
    };
    const QString current = QStringLiteral("Счёт сформирован в Зарник");
    // Only an exact match with a former footer is replaced. The same text with a trailing space
    // counts as the user's own and stays, as does an empty footer.
    const Case cases[] = {
        {QStringLiteral("Счёт сформирован в Кельвара для macOS"), current},
        {QStringLiteral("Счёт сформирован в Кельвара"), current},
        {QStringLiteral("Счёт сформирован в Кельвара "), QStringLiteral("Счёт сформирован в Кельвара ")},
        {QString(), QString()},
        {QStringLiteral("Спасибо!"), QStringLiteral("Спасибо!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer.toStdString());
        AppSettings settings;
        settings.footerText = c.footer;
        // The return value tells whether the text changed, so the expectation is derived from the
        // case itself.
        EXPECT_EQ(Migrations::replaceFormerFooter(settings), c.after != c.footer);
        EXPECT_EQ(settings.footerText, c.after);
    }
}

TEST(MigrationsTest, LegacyOrderNumbersBecomePayments) {
    struct Case {
        const char* what;
        std::optional<QString> orderNumber;
        std::optional<QDateTime> orderDate;
        double price;
        bool hasPayment;
        bool added;
    };
    // A payment is added only when the order number is not blank after trimming (a no-break space
    // counts as blank), the total is not zero and the invoice has no payments yet.
    const Case cases[] = {
        {"order number and date", QStringLiteral(" 123\t"), kOrderDate, 1500, false, true},
        {"order number without date", QStringLiteral("123"), std::nullopt, 1500, false, true},
        {"spaces only", QStringLiteral(" \u00a0 "), kOrderDate, 1500, false, false},
        {"no order number", std::nullopt, kOrderDate, 1500, false, false},
        {"total of zero", QStringLiteral("123"), kOrderDate, 0, false, false},
        {"payments already there", QStringLiteral("123"), kOrderDate, 1500, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data = notMigrated();
        Invoice inv = invoice(QStringLiteral("1"), c.price);
        inv.status = InvoiceStatus::Paid;
        inv.paidOrderNumber = c.orderNumber;
        inv.paidOrderDate = c.orderDate;
        if (c.hasPayment) {
            inv.payments = QList<Payment>{payment(10)};
        }
        // The list holds a copy, so inv keeps the state from before the fix-up for the comparisons
        // below.
        data.invoices = {inv};
        const QString report = Migrations::migratePaymentRecords(data);
        // The flag is set even when nothing was added; otherwise the fix-up would look at the same
        // data again on the next load.
        EXPECT_TRUE(data.paymentsMigrationDone);
        const Invoice& after = data.invoices[0];
        EXPECT_EQ(after.status, InvoiceStatus::Paid);
        // The legacy field stays as it was, spaces included: \" 123\t\" remains on the invoice
        // while the new payment gets \"123\".
        EXPECT_EQ(after.paidOrderNumber, c.orderNumber);
        if (!c.added) {
            EXPECT_EQ(report, QString());
            EXPECT_EQ(after.payments, inv.payments);
            continue;
        }
        EXPECT_EQ(report, QStringLiteral("миграция: заведено оплат по поручениям: 1\n"));
        // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an
        // empty one.
        ASSERT_EQ(after.paymentList().size(), 1);
        const Payment added = after.paymentList()[0];
        EXPECT_EQ(added.amount, 1500);
        EXPECT_EQ(added.orderNumber, QStringLiteral("123"));
        // Without an order date the payment takes the invoice's date, while its own orderDate
        // stays unset, so the guess is not passed off as the order's date.
        EXPECT_EQ(added.date, c.orderDate.value_or(kInvoiceDate));
        EXPECT_EQ(added.orderDate, c.orderDate);
        EXPECT_EQ(added.note, QStringLiteral("банк-выписка"));
        EXPECT_FALSE(added.purpose || added.payerName);
    }
}

TEST(MigrationsTest, FlagsStopEveryFixUp) {
    AppData data = notMigrated();
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    // Without the flags this invoice would change: it carries VAT that no organisation charges,
    // and it is marked paid with 1 received out of 120.
    Invoice inv = invoice(QStringLiteral("1"), 100, VatRate::R20);
    inv.paidOrderNumber = QStringLiteral("5");
    inv.status = InvoiceStatus::Paid;
    inv.payments = QList<Payment>{payment(1)};
    data.invoices = {inv};
    // Copied after the flags and the invoice are set, so comparing the whole struct catches a
    // change to any compared field, not just to the invoice.
    const AppData before = data;
    EXPECT_EQ(Migrations::migratePaymentRecords(data), QString());
    EXPECT_EQ(Migrations::migrateVatToNone(data), QString());
    EXPECT_EQ(Migrations::migratePartiallyPaid(data), QString());
    EXPECT_EQ(data, before);
}

TEST(MigrationsTest, VatGoesOnlyWhenEveryOrganisationIsWithoutIt) {
    AppData data = notMigrated();
    // VAT on top makes this total 1440 before the fix-up; the third invoice has no VAT and must
    // therefore be missing from the report.
    Invoice paid = invoice(QStringLiteral("А-1"), 1200, VatRate::R20);
    paid.status = InvoiceStatus::Paid;
    data.invoices = {paid, invoice(QStringLiteral("А-2"), 1200, VatRate::Inside20),
                     invoice(QStringLiteral("А-3"), 5)};
    // Copied before either run, so both start from the same invoices and differ only in the added
    // organisation that charges VAT.
    AppData withVat = data;
    Organization vatPayer;
    vatPayer.defaultVatRate = VatRate::R20;
    withVat.organizations.append(vatPayer);

    EXPECT_EQ(Migrations::migrateVatToNone(withVat), QString());
    // Deciding to keep VAT also counts as done: the question is settled once and not asked again
    // when the organisations change later.
    EXPECT_TRUE(withVat.vatMigrationDone);
    EXPECT_EQ(withVat.invoices[0].vatRate, VatRate::R20);

    EXPECT_EQ(Migrations::migrateVatToNone(data),
              QStringLiteral("миграция: снят НДС со счетов [А-1, А-2] (УСН «доходы»)\n"));
    EXPECT_EQ(data.invoices[0].vatRate, VatRate::None);
    EXPECT_EQ(data.invoices[0].total(), 1200); // VAT on top is gone
    EXPECT_EQ(data.invoices[1].total(), 1200); // VAT inside keeps the total
    // The paid status survives although the total dropped from 1440 to 1200.
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Paid);
}

TEST(MigrationsTest, LegacyDefaultOrganisationAlsoCounts) {
    AppData data; // no organisation list: the legacy record is the default
    data.organization.defaultVatRate = VatRate::R10;
    data.invoices = {invoice(QStringLiteral("1"), 100, VatRate::R10)};
    // The 10% default on the legacy record is enough to block the fix-up, even with the
    // organisation list empty.
    EXPECT_EQ(Migrations::migrateVatToNone(data), QString());
    EXPECT_EQ(data.invoices[0].vatRate, VatRate::R10);
}

TEST(MigrationsTest, PaidInvoicesShortOfTheirTotalBecomePartlyPaid) {
    struct Case {
        const char* what;
        double price;
        QList<double> payments;
        bool hasPayments;
        InvoiceStatus after;
    };
    // The shortfall is judged to half a kopeck: 999.996 of 1000 leaves 0.004 and still counts as
    // paid, 999.99 leaves 0.01 and does not. A zero total with a payment recorded becomes partly
    // paid, while an invoice with no payments is left alone, since there is nothing to measure
    // against the total.
    const Case cases[] = {
        {"short by less than half a kopeck", 1000, {999.996}, true, InvoiceStatus::Paid},
        {"short by a kopeck", 1000, {999.99}, true, InvoiceStatus::PartiallyPaid},
        {"paid in two parts", 1000, {600, 400}, true, InvoiceStatus::Paid},
        {"total of zero", 0, {0}, true, InvoiceStatus::PartiallyPaid},
        {"no payments at all", 1000, {}, false, InvoiceStatus::Paid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data = notMigrated();
        Invoice inv = invoice(QStringLiteral("17"), c.price);
        inv.status = InvoiceStatus::Paid;
        // Leaves payments unset, not set to an empty list, when the case has none.
        if (c.hasPayments) {
            QList<Payment> list;
            for (double amount : c.payments) {
                list.append(payment(amount));
            }
            inv.payments = list;
        }
        // The twin has the same payments but was never marked paid. It must keep its status and
        // stay out of the report, which names only invoice 17.
        Invoice sent = inv;
        sent.number = QStringLiteral("18");
        sent.status = InvoiceStatus::Sent;
        data.invoices = {inv, sent};
        const QString report = Migrations::migratePartiallyPaid(data);
        EXPECT_TRUE(data.partialPaidMigrationDone);
        EXPECT_EQ(data.invoices[0].status, c.after);
        EXPECT_EQ(data.invoices[1].status, InvoiceStatus::Sent);
        EXPECT_EQ(report, c.after == InvoiceStatus::Paid
                              ? QString()
                              : QStringLiteral("миграция: «Оплачен» → «Частично оплачен»: счета [17]\n"));
    }
}

TEST(MigrationsTest, LegacyOrderPaymentKeepsTheInvoicePaid) {
    AppData data = notMigrated();
    Invoice inv = invoice(QStringLiteral("3"), 700);
    inv.status = InvoiceStatus::Paid;
    inv.paidOrderNumber = QStringLiteral("44");
    data.invoices = {inv};
    (void)Migrations::migratePaymentRecords(data);
    // The payment just added equals the full total of 700, so this step finds no shortfall.
    EXPECT_EQ(Migrations::migratePartiallyPaid(data), QString());
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Paid);
}

// Gives the load tests their own suite name; the base supplies the data directory and the file
// helpers.
class MigrationsOnLoadTest : public TempDataDirTest {};

TEST_F(MigrationsOnLoadTest, LoadingReportsAndSavesAtOnceWhenInvoicesChanged) {
    AppData old = notMigrated();
    old.settings.footerText = QStringLiteral("Счёт сформирован в Кельвара");
    // The total is 1800 here: 1500 plus 20% on top.
    Invoice paid = invoice(QStringLiteral("9"), 1500, VatRate::R20);
    paid.status = InvoiceStatus::Paid;
    paid.paidOrderNumber = QStringLiteral("123");
    old.invoices = {paid};
    writeFile(QStringLiteral("data.json"), encodeAppData(old));

    // Capture has to start before the store is built, because the reports are printed during
    // construction.
    StderrCapture err;
    Store store(dataDir());
    EXPECT_EQ(err.text(), QStringLiteral("миграция: заведено оплат по поручениям: 1\n"
                                         "миграция: снят НДС со счетов [9] (УСН «доходы»)\n"));
    // Saved at once by the VAT fix-up, with what ran before it; the last flag waits for the next save.
    const AppData onDisk = decodeAppData(readFile(QStringLiteral("data.json")));
    EXPECT_TRUE(onDisk.paymentsMigrationDone && onDisk.vatMigrationDone);
    EXPECT_FALSE(onDisk.partialPaidMigrationDone);
    EXPECT_TRUE(store.data().partialPaidMigrationDone);
    EXPECT_EQ(onDisk.settings.footerText, QStringLiteral("Счёт сформирован в Зарник"));
    ASSERT_EQ(onDisk.invoices[0].paymentList().size(), 1);
    // Shows the order of the fix-ups: the payment was taken from the total with VAT. Had VAT come
    // off first, it would be 1500. The 1800 paid still covers the new total of 1500, so the
    // invoice stays paid.
    EXPECT_EQ(onDisk.invoices[0].paymentList()[0].amount, 1800); // paid before the VAT came off
    EXPECT_EQ(onDisk.invoices[0].status, InvoiceStatus::Paid);
}

TEST_F(MigrationsOnLoadTest, DatabaseStartedEmptyRunsNoFixUpLater) {
    {
        // The inner scope destroys the first store before a second one opens the same directory.
        // Its data began empty, so an invoice with VAT added now is new data and not something to
        // fix up.
        Store store(dataDir());
        store.change([](AppData& data) { data.invoices = {invoice(QStringLiteral("1"), 10, VatRate::R20)}; });
        ASSERT_TRUE(store.writeNow());
    }
    StderrCapture err;
    Store store(dataDir());
    EXPECT_EQ(err.text(), QString());
    // VAT is still there after the reload, which means the saved data already counted as migrated.
    EXPECT_EQ(store.data().invoices[0].vatRate, VatRate::R20);
}

} // namespace
