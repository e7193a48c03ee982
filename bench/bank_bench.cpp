// Statement import timings: a generated statement against 10 000 invoices and 2 000 counterparties.

#include "BenchStatement.h"
#include "bank/BankStatementImport.h"
#include "cli/BankCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kInvoices = 10000;
constexpr int kCounterparties = 2000;
const QString kOurAccount = QStringLiteral("40702810900000000001");

// Serves both the stored counterparties and the statement's payers, which is what makes them
// match. Payers 2000 … 2299 get 5000002000 and up, which no stored counterparty has.
QString innOf(int counterparty) {
    return QString::number(5000000000LL + counterparty);
}

// Days repeat after 365 invoices, so with 10 000 invoices each day is shared by 27 or 28 of them,
// and a purpose that gives only a date fits several.
QDate invoiceDay(int invoice) {
    return QDate(2025, 1, 1).addDays(invoice % 365);
}

AppData makeStore() {
    AppData data;
    Organization org;
    org.inn = QStringLiteral("7701234567");
    org.bankAccount = kOurAccount;
    data.organizations.append(org);
    for (int i = 0; i < kCounterparties; ++i) {
        Counterparty cp;
        cp.name = QStringLiteral("ООО Клиент %1").arg(i);
        cp.inn = innOf(i);
        data.counterparties.append(cp);
    }
    for (int i = 0; i < kInvoices; ++i) {
        Invoice invoice;
        invoice.number = QString::number(i + 1);
        // Ten in the morning local time is stored as UTC; converted back to local time it falls on
        // the day the purposes print.
        invoice.date = QDateTime(invoiceDay(i), QTime(10, 0), Qt::LocalTime).toUTC();
        // Each counterparty owns five invoices: number 3 has those at 3, 2003, 4003, 6003 and
        // 8003.
        invoice.counterpartyId = data.counterparties[i % kCounterparties].id;
        invoice.status = InvoiceStatus::Sent;
        InvoiceLine line;
        // The same formula as the amounts in benchStatement, so document 7 and invoice 7 both
        // carry 1007.
        line.price = 1000 + i % 500;
        invoice.lines.append(line);
        if (i % 10 == 0) {
            Payment payment;
            payment.amount = 100;
            // Starts at 900000, above the highest document number of the largest statement (100
            // 000), so no stored order number equals one being imported.
            payment.orderNumber = QString::number(900000 + i);
            invoice.payments = QList<Payment>{payment};
        }
        data.invoices.append(invoice);
    }
    return data;
}

// The values follow the field order of BenchStatementParties. The number lambda must stay in step
// with makeStore, which also numbers invoices from index + 1.
BenchStatementParties parties() {
    return {kOurAccount, kInvoices,       [](int invoice) { return QString::number(invoice + 1); },
            invoiceDay,  kCounterparties, innOf};
}

QString makeStatement(int docs) {
    return benchStatement(docs, parties());
}

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The middle of five sorted times; the index has to change along with the number of runs.
    return times[2];
}

// Prepares the input of every stage once, outside the timers, so that each figure covers its own
// stage. Only the dry run starts from the text again, and so includes a parse.
void measure(int docs, const AppData& store) {
    using namespace BankStatementImport;
    const QString text = makeStatement(docs);
    const Statement statement = parse(text);
    const QList<BankDoc> marked =
        markIncoming(statement.docs, ownAccountsOf(statement, OwnDetails::of(store)));
    const QList<PayRow> rows = plan(store, marked);

    const double parseMs = medianMs([&] { parse(text); });
    const double planMs = medianMs([&] { plan(store, marked); });
    const double expenseMs = medianMs([&] { expensePlan(store, marked); });
    const double applyMs = medianMs([&] {
        // apply changes the data it is given, so every run starts from a fresh copy; the price of
        // copying is part of the figure.
        AppData copy = store;
        apply(copy, rows);
    });
    const double dryRunMs = medianMs([&] { BankCommands::planReport(review(store, parse(text))); });
    std::printf("%7d docs: parse %8.1f ms, plan %8.1f ms, expense plan %8.1f ms, apply %8.1f ms, "
                "whole dry run %8.1f ms\n",
                docs, parseMs, planMs, expenseMs, applyMs, dryRunMs);
}

// A few payments whose purposes run to 80 000 characters of letters full of "сч", the worst text for
// the invoice-number patterns, before they name their invoice.
void measureLongPurposes(const AppData& store) {
    using namespace BankStatementImport;
    constexpr int kDocs = 10;
    constexpr int kLength = 80000;
    QString text = QStringLiteral("1CClientBankExchange\r\nРасчСчет=%1\r\n").arg(kOurAccount);
    for (int d = 0; d < kDocs; ++d) {
        // Number d + 1 is the invoice at index d, which belongs to counterparty d, the payer whose
        // INN the document carries.
        const QString tail = QStringLiteral(" Оплата по счету № %1 от 01.03.2025").arg(d + 1);
        const QString purpose =
            QStringLiteral("счетА").repeated(kLength / 5).left(kLength - tail.size()) + tail;
        text += QStringLiteral("СекцияДокумент=Платежное поручение\r\nНомер=%1\r\nДата=03.03.2025\r\n"
                               "Сумма=100,00\r\nПлательщикИНН=%2\r\nПолучательСчет=%3\r\n"
                               "НазначениеПлатежа=%4\r\nКонецДокумента\r\n")
                    .arg(d + 1)
                    .arg(innOf(d), kOurAccount, purpose);
    }
    const double dryRunMs = medianMs([&] { BankCommands::planReport(review(store, parse(text))); });
    std::printf("%7d docs with %d-character purposes: whole dry run %8.1f ms\n", kDocs, kLength, dryRunMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const AppData store = makeStore();
    std::printf("store: %d invoices, %d counterparties; median of 5\n", kInvoices, kCounterparties);
    // Tenfold steps show how a stage grows: one that is linear in the documents takes about ten
    // times longer on each line.
    for (int docs : {1000, 10000, 100000}) {
        measure(docs, store);
    }
    measureLongPurposes(store);
    return 0;
}
