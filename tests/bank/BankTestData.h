/*
 * Builds the stores and statement documents that the bank tests share, without going through a
 * file or the parser. A store starts with one organisation, to which counterparties and then
 * invoices tied to their ids are added; documents use the same account, so they count as ours.
 * PrintTo stays at global scope beside QString, because GoogleTest finds it by argument-dependent
 * lookup, and inside BankTestData it would not be found.
 */
#pragma once

// Small builders of stores and statement documents for the bank tests.

#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QDateTime>
#include <QString>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace BankTestData {

inline const QString kOurAccount = QStringLiteral("40702810900000000001");
inline const QString kOurInn = QStringLiteral("7701234567");

// A statement file of tests/fixtures/bank.
inline QString fixture(const char* name) {
    // The two literals are joined by the compiler, so ZARNIK_TEST_FIXTURES has to expand to a
    // string literal, not to a variable.
    return QStringLiteral(ZARNIK_TEST_FIXTURES "/bank/") + QString::fromUtf8(name);
}

inline QDateTime localDay(int y, int m, int d, int hour = 0) {
    // Local time matches the calendar dates printed in statements. The builders below convert to
    // UTC when they fill a record, and comparing QDateTime values still works because equality is
    // by instant.
    return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::LocalTime);
}

// One organisation with our account and INN.
inline AppData withOrganization() {
    AppData data;
    Organization org;
    org.name = QStringLiteral("ООО \"Зарник\"");
    org.inn = kOurInn;
    org.bankAccount = kOurAccount;
    data.organizations.append(org);
    // The list holds a copy of org with the same id, so the default points at the stored
    // organisation.
    data.defaultOrganizationId = org.id;
    return data;
}

inline Counterparty& addCounterparty(AppData& data, const QString& name, const QString& inn) {
    Counterparty cp;
    cp.name = name;
    cp.inn = inn;
    data.counterparties.append(cp);
    // The reference points into the list and may dangle after the next append. Copy the id if more
    // records follow.
    return data.counterparties.last();
}

inline Invoice& addInvoice(AppData& data, const QString& number, const QDateTime& date, double total,
                           const std::optional<QUuid>& counterpartyId = std::nullopt) {
    Invoice invoice;
    invoice.number = number;
    invoice.date = date.toUTC();
    invoice.counterpartyId = counterpartyId;
    // A sent invoice with no payments is open, so incoming money can be matched to it; tests that
    // need a paid one change the status and payments afterwards.
    invoice.status = InvoiceStatus::Sent;
    InvoiceLine line;
    line.name = QStringLiteral("Товар");
    // The total is not stored as such: it is the price of a single line whose quantity keeps its
    // default.
    line.price = total;
    invoice.lines.append(line);
    data.invoices.append(invoice);
    return data.invoices.last();
}

inline Payment payment(double amount, const QDateTime& date, const QString& orderNumber) {
    Payment p;
    p.amount = amount;
    p.date = date.toUTC();
    p.orderNumber = orderNumber;
    return p;
}

// An incoming document into our account.
inline BankStatementImport::BankDoc incoming(const QString& number, const QString& date, double amount,
                                             const QString& purpose, const QString& payerInn = {},
                                             const QString& payerName = QStringLiteral("ООО Плательщик")) {
    BankStatementImport::BankDoc doc;
    doc.kind = QStringLiteral("Платежное поручение");
    doc.docNumber = number;
    doc.dateStr = date;
    doc.amount = amount;
    doc.purpose = purpose;
    doc.payerInn = payerInn;
    doc.payerName = payerName;
    doc.payeeAccount = kOurAccount;
    // Set by hand, since nothing here derives the direction from the accounts. A test that changes
    // payeeAccount must keep the two in step.
    doc.incoming = true;
    return doc;
}

// An outgoing document from our account.
inline BankStatementImport::BankDoc outgoing(const QString& number, const QString& date, double amount,
                                             const QString& purpose, const QString& payeeName = {},
                                             const QString& payeeInn = {}) {
    BankStatementImport::BankDoc doc;
    doc.docNumber = number;
    doc.dateStr = date;
    doc.amount = amount;
    doc.purpose = purpose;
    doc.payeeName = payeeName;
    doc.payeeInn = payeeInn;
    // The direction flag keeps its default here, and the receipt date stays empty until a test
    // fills it.
    doc.payerAccount = kOurAccount;
    return doc;
}

// Our organisation with two clients and one invoice each, "15" of Ромашка (1500.00) and "30" of Лютик
// (1000.00), with every load-time migration already done.
inline AppData twoClientsStore() {
    AppData data = withOrganization();
    const QUuid romashka =
        addCounterparty(data, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("5001112223")).id;
    const QUuid lutik = addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445")).id;
    addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
    addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 2, 10), 1000, lutik);
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    return data;
}

// Our organisation with the clients and invoices the fixture statements pay: "15" of Ромашка, "30" of
// Лютик (700.00) and "8" of Лютик, paid by order 44 that the statements do not hold.
inline AppData fixtureStatementStore() {
    // The same records as in BankStepsTest::SetUp. Amounts, numbers and dates have to fit the
    // fixture files, so a change there means a change in both places.
    AppData data = withOrganization();
    const QUuid romashka =
        addCounterparty(data, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("5001112223")).id;
    const QUuid lutik = addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445")).id;
    addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
    addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 2, 10), 700, lutik);
    Invoice& older = addInvoice(data, QStringLiteral("8"), localDay(2025, 2, 1, 10), 250, lutik);
    older.payments = QList<Payment>{payment(250, localDay(2025, 2, 3), QStringLiteral("44"))};
    older.status = InvoiceStatus::Paid;
    return data;
}

} // namespace BankTestData
