/*
 * Checks how Balances turns invoices into rows by counterparty, and then rows into totals and a
 * footer. The fixture holds one AppData that a test fills through its helpers: the counterparty
 * comes first because its id goes into the invoice, and payment and shipment are then set on the
 * stored invoice. rows() computes everything anew from that data at a fixed moment, so overdue
 * sums do not depend on the clock.
 */
#include "bank/Balances.h"

#include <gtest/gtest.h>

namespace {

// Invoices from addInvoice() are dated exactly ten days earlier, 10 June at 12:00, so a ten-day
// term ends at this very moment.
const QDateTime kNow(QDate(2025, 6, 20), QTime(12, 0));

class BalancesTest : public ::testing::Test {
protected:
    QUuid addCounterparty(const QString& name) {
        Counterparty counterparty;
        counterparty.name = name;
        data.counterparties.append(counterparty);
        return counterparty.id;
    }
    // The returned reference points into data.invoices, and a later append may move the list's
    // storage. Finish changing one invoice before adding the next. The single line has quantity 1,
    // so total is also the invoice's sum.
    Invoice& addInvoice(std::optional<QUuid> cp, double total, InvoiceStatus status = InvoiceStatus::Sent) {
        Invoice invoice;
        invoice.counterpartyId = cp;
        invoice.status = status;
        invoice.date = kNow.addDays(-10);
        invoice.lines = {makeInvoiceLine(QStringLiteral("Пакет"), QStringLiteral("шт"), 1, total)};
        data.invoices.append(invoice);
        return data.invoices.last();
    }
    // Appends to the list read from the invoice and stores the whole list back, so a further call
    // adds a payment instead of replacing the earlier ones. The status stays as it was.
    static void pay(Invoice& invoice, double amount) {
        Payment payment;
        payment.amount = amount;
        QList<Payment> list = invoice.paymentList();
        list.append(payment);
        invoice.payments = list;
    }
    // An empty Torg12Data is enough to count as shipped: its presence matters, not its contents.
    // The term is overwritten too, so a call without termDays clears the invoice's own term.
    static void ship(Invoice& invoice, std::optional<qint64> termDays = std::nullopt) {
        invoice.torg12 = Torg12Data{};
        invoice.paymentTermsDays = termDays;
    }
    QList<Balances::Row> rows(const QString& search = QString()) const {
        return Balances::rows(data, kNow, search);
    }

    AppData data;
};

TEST_F(BalancesTest, ShippedPaidDebtAndOwe) {
    const QUuid shippedCp = addCounterparty(QStringLiteral("Отгрузка"));
    const QUuid advanceCp = addCounterparty(QStringLiteral("Аванс"));
    Invoice& shipped = addInvoice(shippedCp, 1000);
    ship(shipped);
    pay(shipped, 400);
    pay(addInvoice(advanceCp, 500), 300);
    // Marked paid by hand without payments: still unpaid here.
    ship(addInvoice(shippedCp, 200, InvoiceStatus::Paid));

    const QList<Balances::Row> result = rows();
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result.at(0).name, QStringLiteral("Отгрузка"));
    EXPECT_EQ(result.at(0).invoiced, 1200);
    EXPECT_EQ(result.at(0).shipped, 1200);
    EXPECT_EQ(result.at(0).paid, 400);
    // Debt is shipped less paid: 1000 + 200 - 400 = 800.
    EXPECT_EQ(result.at(0).debt(), 800);
    EXPECT_EQ(result.at(0).owe(), 0);
    EXPECT_EQ(result.at(1).cpId, advanceCp);
    EXPECT_EQ(result.at(1).shipped, 0);
    EXPECT_EQ(result.at(1).debt(), 0);
    // What we owe is measured against shipped goods, not the invoiced sum: 300 paid with nothing
    // shipped is owed in full, although the invoice is for 500.
    EXPECT_EQ(result.at(1).owe(), 300);
}

TEST_F(BalancesTest, OverdueCountsShippedInvoicesWithTheirOwnTermOnly) {
    struct Case {
        const char* name;
        bool shipped;
        std::optional<qint64> term;
        double paid;
        double overdue;
        qint64 secondsEarlier = 0; // the invoice's date before ten days ago
    };
    // A term of 10 ends exactly at kNow and is not overdue yet; moving the invoice one second back
    // makes the whole 1000 overdue. A part payment leaves 1000 - 250.5 = 749.5, and an overpayment
    // of 200 gives zero, not a negative sum.
    const Case cases[] = {
        {"shipped ten days ago, term 5, unpaid", true, 5, 0, 1000},
        {"term ends this very moment", true, 10, 0, 0},
        {"term ended a second ago", true, 10, 0, 1000, 1},
        {"paid in part adds its rest", true, 5, 250.5, 749.5},
        {"overpaid adds nothing", true, 5, 1200, 0},
        {"term not over yet", true, 15, 0, 0},
        {"no own term, whatever the default", false, std::nullopt, 0, 0},
        {"shipped without own term", true, std::nullopt, 0, 0},
        {"not shipped", false, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data = AppData{};
        // With a default of one day, an invoice ten days old would be late. The zero for an
        // invoice shipped without its own term shows that the default is not applied.
        data.settings.defaultPaymentDays = 1;
        Invoice& invoice = addInvoice(addCounterparty(QStringLiteral("Ромашка")), 1000);
        invoice.date = invoice.date.addSecs(-c.secondsEarlier);
        if (c.shipped) {
            ship(invoice, c.term);
        } else {
            invoice.paymentTermsDays = c.term;
        }
        if (c.paid > 0) {
            pay(invoice, c.paid);
        }
        EXPECT_DOUBLE_EQ(rows().value(0).overdue, c.overdue);
    }
}

TEST_F(BalancesTest, RowsOfMissingCounterpartiesAndDrafts) {
    const QUuid draftsOnly = addCounterparty(QStringLiteral("Только черновики"));
    addCounterparty(QStringLiteral("Без счетов"));
    addInvoice(draftsOnly, 100, InvoiceStatus::Draft);
    addInvoice(std::nullopt, 10);
    addInvoice(std::nullopt, 20);
    const QUuid goneA = QUuid::createUuid();
    const QUuid goneB = QUuid::createUuid();
    addInvoice(goneA, 30);
    addInvoice(goneB, 40);

    const QList<Balances::Row> result = rows();
    // Counterparties with drafts only or with no invoices get no row. The two invoices without an
    // id share one row, 10 + 20 = 30, while each unknown id keeps its own row even though the
    // printed names are equal.
    ASSERT_EQ(result.size(), 3);
    for (const Balances::Row& row : result) {
        EXPECT_EQ(row.name, QStringLiteral("— без контрагента —"));
    }
    QList<std::optional<QUuid>> ids;
    QList<double> invoiced;
    for (const Balances::Row& row : result) {
        ids.append(row.cpId);
        invoiced.append(row.invoiced);
    }
    // Debts and names are all equal here, so the expected order is the one in which the invoices
    // were added.
    EXPECT_EQ(ids, (QList<std::optional<QUuid>>{std::nullopt, goneA, goneB}));
    EXPECT_EQ(invoiced, (QList<double>{30, 30, 40}));
}

TEST_F(BalancesTest, LargestDebtFirstThenNamesInAnyCase) {
    for (const QString& name : {QStringLiteral("яблоко"), QStringLiteral("Арбуз"), QStringLiteral("банан")}) {
        addInvoice(addCounterparty(name), 100);
    }
    // Added last but listed first: this is the one shipped invoice, so its debt is 100 while the
    // others have none and go by name.
    Invoice& owing = addInvoice(addCounterparty(QStringLiteral("Должник")), 100);
    ship(owing);
    QStringList names;
    for (const Balances::Row& row : rows()) {
        names.append(row.name);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Должник"), QStringLiteral("Арбуз"), QStringLiteral("банан"),
                                  QStringLiteral("яблоко")}));
}

TEST_F(BalancesTest, SearchNarrowsRowsAndTotalsFollowThem) {
    Invoice& a = addInvoice(addCounterparty(QStringLiteral("ООО Ромашка")), 1000);
    ship(a);
    pay(a, 400);
    Invoice& b = addInvoice(addCounterparty(QStringLiteral("ИП Сидоров")), 100);
    pay(b, 150);
    struct Case {
        QString search;
        qsizetype rows;
        double debt;
        double owe;
    };
    // A search of blanks shows everything, and blanks around a word and its case do not matter.
    // The debt is 1000 - 400 = 600. The second client's whole 150 is owed, not just the 50 above
    // its invoice, because nothing was shipped to it.
    for (const Case& c :
         {Case{QStringLiteral("  \t"), 2, 600, 150}, Case{QStringLiteral(" РОМАШ "), 1, 600, 0},
          Case{QStringLiteral("нет такого"), 0, 0, 0}}) {
        SCOPED_TRACE(c.search.toStdString());
        const QList<Balances::Row> shown = rows(c.search);
        EXPECT_EQ(shown.size(), c.rows);
        const Balances::Totals totals = Balances::totals(shown);
        EXPECT_EQ(totals.debt, c.debt);
        EXPECT_EQ(totals.owe, c.owe);
    }
}

TEST_F(BalancesTest, FooterWritesEveryTotalWithTheSign) {
    // The sums are set by hand, since the footer formats what it is given and takes the sign from
    // the currency argument. Zero totals are written out as well, not skipped.
    Balances::Totals totals;
    totals.invoiced = 1500;
    totals.shipped = 1000;
    totals.paid = 550;
    totals.debt = 600;
    totals.overdue = 600;
    totals.owe = 150;
    EXPECT_EQ(
        Balances::footer(totals, Currency::Kzt),
        QStringLiteral("Итого: выставлено 1 500,00 ₸, отгружено 1 000,00 ₸, оплачено 550,00 ₸, должны нам "
                       "600,00 ₸, из них просрочен 600,00 ₸, мы должны 150,00 ₸."));
    EXPECT_EQ(Balances::footer(Balances::Totals{}, Currency::Rub),
              QStringLiteral("Итого: выставлено 0,00 ₽, отгружено 0,00 ₽, оплачено 0,00 ₽, должны "
                             "нам "
                             "0,00 ₽, из "
                             "них просрочен 0,00 ₽, мы должны 0,00 ₽."));
}

} // namespace
