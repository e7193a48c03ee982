/*
 * Writes small statements in the 1CClientBankExchange text format to a temporary directory, reads
 * them back and checks which documents, balance days and own accounts remain. The first test reads
 * two files together, in both orders, then passes the documents through markIncoming into plan and
 * expensePlan. The second reads one file alone against different stores. Orders share their date,
 * INNs and purpose, so the number, amount and two accounts tell them apart.
 */
#include "bank/OwnStatement.h"

#include "bank/ExpensePlan.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementReader.h"

#include "BankTestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

// Heads the statements that are not ours, until one case below gives this account to the
// organisation.
const QString kForeignAccount = QStringLiteral("40702810999999999999");

QString order(const char* number, double amount, const QString& payerAccount, const QString& payeeAccount) {
    return QStringLiteral(
               "СекцияДокумент=Платежное поручение\nНомер=%1\nДата=06.03.2025\nСумма=%2\n"
               "ПлательщикИНН=5001112223\nПлательщикСчет=%3\nПолучатель=ООО Получатель\n"
               "ПолучательИНН=5008887776\nПолучательСчет=%4\nНазначениеПлатежа=Оплата по счету 15\n"
               "КонецДокумента\n")
        .arg(QString::fromUtf8(number), QString::number(amount, 'f', 2), payerAccount, payeeAccount);
}

QString statementOf(const QString& account, const QString& body) {
    // The header yields one balance day, which the tests count in statement.days. The body is
    // joined after arg has run, so its text is not searched for markers.
    return QStringLiteral("1CClientBankExchange\nРасчСчет=%1\nСекцияРасчСчет\nДатаНачала=06.03.2025\n"
                          "НачальныйОстаток=1\nКонечныйОстаток=2\nКонецРасчСчет\n")
               .arg(account) +
           body;
}

// The path is returned even when the file can't be opened, so such a failure shows up later, at
// reading. The directory object must outlive the path's use, because QTemporaryDir deletes the
// directory when destroyed.
QString written(const QTemporaryDir& dir, const char* name, const QString& text) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
    }
    return path;
}

// The numbers of the documents, or of the rows' documents, sorted.
QStringList numbersOf(const QList<BankDoc>& docs) {
    QStringList numbers;
    for (const BankDoc& doc : docs) {
        numbers.append(doc.docNumber);
    }
    // Sorting keeps the comparison independent of the order in which the files were read.
    numbers.sort();
    return numbers;
}

template <typename Row> QStringList numbersOf(const QList<Row>& rows) {
    QList<BankDoc> docs;
    for (const Row& row : rows) {
        docs.append(row.doc);
    }
    // The argument is a list of BankDoc, so overload resolution prefers the plain function above
    // and this template doesn't call itself.
    return numbersOf(docs);
}

} // namespace

// Another account's statement, read beside one of ours, still gives each of its documents that names
// one of our accounts, as payee or as payer, and these are planned like the others.
TEST(OwnStatement, AForeignFileKeepsItsDocumentsThatNameOurAccounts) {
    const QTemporaryDir dir;
    const QString ours =
        written(dir, "ours.txt", statementOf(kOurAccount, order("1", 100, kForeignAccount, kOurAccount)));
    // Order 2 pays our account and order 3 is paid from it, so both are kept. Order 4 names
    // neither side as ours and is dropped.
    const QString foreign =
        written(dir, "foreign.txt",
                statementOf(kForeignAccount,
                            order("2", 1500, kForeignAccount, kOurAccount) +
                                order("3", 300, kOurAccount, QStringLiteral("40702810100000000444")) +
                                order("4", 400, kForeignAccount, QStringLiteral("40702810100000000444"))));
    AppData data = twoClientsStore();
    for (const QStringList& paths : {QStringList{ours, foreign}, QStringList{foreign, ours}}) {
        SCOPED_TRACE(paths.first().toStdString());
        const StatementFiles files = readStatements(paths, OwnDetails::of(data));
        EXPECT_EQ(files.ownAccounts, QSet<QString>{kOurAccount});
        EXPECT_EQ(numbersOf(files.statement.docs),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        EXPECT_EQ(files.statement.days.size(), 1); // the foreign file's balance is not ours

        // Direction is set from our accounts: orders 1 and 2 have ours as payee and go to the
        // incoming plan, while order 3 has it as payer and goes to the expense plan.
        const QList<BankDoc> marked = markIncoming(files.statement.docs, files.ownAccounts);
        EXPECT_EQ(numbersOf(plan(data, marked)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        EXPECT_EQ(numbersOf(expensePlan(data, marked)), QStringList{QStringLiteral("3")});
    }
}

// A statement read alone is kept whole, documents and balances, even when it shows none of our
// accounts: the plan shows it with the warning instead of an empty list.
TEST(OwnStatement, AStatementReadAloneKeepsAllItsDocuments) {
    const QTemporaryDir dir;
    const QString foreign =
        written(dir, "foreign.txt",
                statementOf(kForeignAccount, order("2", 1500, kForeignAccount, kOurAccount) +
                                                 order("4", 400, kForeignAccount, kOurAccount + u'0')));
    // The same file is read against three stores. In the second case the own accounts stay empty
    // although order 2 pays kOurAccount. In the third the organisation holds the header's account,
    // so that account is reported as own.
    const struct {
        const char* what;
        AppData data;
        QSet<QString> ownAccounts;
    } cases[] = {
        {"no organisation yet", AppData{}, {}},
        {"another account's statement", twoClientsStore(), {}},
        {"our organisation's account among them",
         []() {
             AppData data = twoClientsStore();
             data.organizations[0].bankAccount = kForeignAccount;
             return data;
         }(),
         {kForeignAccount}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StatementFiles files = readStatements({foreign}, OwnDetails::of(c.data));
        EXPECT_EQ(files.ownAccounts, c.ownAccounts);
        EXPECT_EQ(numbersOf(files.statement.docs), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
        EXPECT_EQ(files.statement.days.size(), 1);
    }
}
