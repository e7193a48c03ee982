/*
 * Turns statement text and files into Statement values and checks the documents, accounts and
 * daily balances found in them, then the date helpers and the keys that tell one document from
 * another. Most cases call parse() on text built in place, with section() adding the lines that
 * open and close a document; loadFile() comes in where bytes and encodings matter. Reading leaves
 * the incoming flag false, and markIncoming() sets it afterwards from a set of accounts. Expected
 * dates are midnights of the local time zone, as parseDate() gives them.
 */
#include "bank/StatementDates.h"
#include "bank/StatementReader.h"

#include <QFile>
#include <QTemporaryDir>

#include "BankTestData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BankStatementImport;
using namespace BankTestData;

namespace {

// QDateTime equality compares moments, so an expected day built in UTC would differ from a parsed
// one wherever the local offset is not zero.
QDateTime localMidnight(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}

// The opening line's value becomes the document's kind, so documents built here have the kind
// "Платежное поручение" unless the body has a type line. The break before the closing line is
// added here, so a body needs none at its end.
QString section(const QString& body) {
    return QStringLiteral("СекцияДокумент=Платежное поручение\n") + body +
           QStringLiteral("\nКонецДокумента\n");
}

} // namespace

TEST(StatementReader, ReadsTheFixtureStatement) {
    const Result<Statement, BankError> loaded = loadFile(fixture("statement-utf8.txt"));
    // A failed load has to end the test here, since value() is taken on the next line.
    ASSERT_TRUE(loaded);
    const Statement* statement = &loaded.value();
    EXPECT_EQ(statement->accounts, QSet<QString>{QStringLiteral("40702810900000000001")});
    ASSERT_EQ(statement->docs.size(), 5);
    const BankDoc& first = statement->docs[0];
    EXPECT_EQ(first.kind, QStringLiteral("Платежное поручение"));
    EXPECT_EQ(first.docNumber, QStringLiteral("101"));
    EXPECT_EQ(first.dateStr, QStringLiteral("03.03.2025"));
    EXPECT_EQ(first.receivedStr, QStringLiteral("03.03.2025"));
    EXPECT_DOUBLE_EQ(first.amount, 1500.0);
    EXPECT_EQ(first.payerName, QStringLiteral("ООО \"Ромашка\""));
    EXPECT_EQ(first.payerInn, QStringLiteral("5001112223"));
    EXPECT_EQ(first.payerKpp, QStringLiteral("500101001"));
    EXPECT_EQ(first.payerAccount, QStringLiteral("40702810500000000777"));
    EXPECT_EQ(first.payeeName, QStringLiteral("ООО \"Зарник\""));
    EXPECT_EQ(first.payeeInn, QStringLiteral("7701234567"));
    EXPECT_EQ(first.payeeAccount, QStringLiteral("40702810900000000001"));
    EXPECT_EQ(first.purpose, QStringLiteral("Оплата по СЧЁТУ № 15 от 01.03.2025, без НДС"));
    // The payee account above is the statement's own account, yet the flag is still false: loading
    // does not decide direction, markIncoming() does.
    EXPECT_FALSE(first.incoming);
    EXPECT_EQ(statement->docs[1].payerInn, QStringLiteral("500900112233"));
    EXPECT_EQ(statement->docs[2].docNumber, QStringLiteral("103"));
    EXPECT_EQ(statement->docs[4].kind, QStringLiteral("Банковский ордер"));

    ASSERT_EQ(statement->days.size(), 2);
    EXPECT_EQ(statement->days[0].date, localMidnight(2025, 3, 3));
    // The day's figures agree with each other: 10000 + 1500 − 300 = 11200.
    EXPECT_DOUBLE_EQ(statement->days[0].start, 10000.0);
    EXPECT_DOUBLE_EQ(statement->days[0].income, 1500.0);
    EXPECT_DOUBLE_EQ(statement->days[0].expense, 300.0);
    EXPECT_DOUBLE_EQ(statement->days[0].end, 11200.0);
    EXPECT_EQ(statement->days[1].date, localMidnight(2025, 3, 4));
    EXPECT_DOUBLE_EQ(statement->days[1].end, 13200.0);
}

TEST(StatementReader, Windows1251WithCrLfReadsLikeUtf8) {
    const Result<Statement, BankError> utf8 = loadFile(fixture("statement-utf8.txt"));
    const Result<Statement, BankError> cp1251 = loadFile(fixture("statement-cp1251.txt"));
    ASSERT_TRUE(utf8 && cp1251);
    // Whole statements are compared, so text decoded differently in one field is enough to fail.
    EXPECT_EQ(utf8.value(), cp1251.value());
}

TEST(StatementReader, LineEndConventionsReadAlike) {
    // The empty line after the account has to be skipped by the parser; the "\r\n\r\n" case below
    // goes further and puts an empty line after each line.
    const QString lf = QStringLiteral("РасчСчет=1\n\n") + section(QStringLiteral("Номер=7\nСумма=5,5"));
    const Statement expected = parse(lf);
    // Without this check two statements with no documents would compare equal and the loop would
    // prove nothing.
    ASSERT_EQ(expected.docs.size(), 1);
    for (const QString& breakText : {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2028"),
                                     QStringLiteral("\u0085"), QStringLiteral("\r\n\r\n")}) {
        // Line breaks would be invisible in a failure message, so the trace gives their UTF-8
        // bytes in hex: "\r\n" appears as 0d0a, U+2028 as e280a8.
        SCOPED_TRACE(breakText.toUtf8().toHex().constData());
        // replace() changes the string it is called on, hence the copy: each round must start from
        // the text with plain line feeds.
        EXPECT_EQ(parse(QString(lf).replace(u'\n', breakText)), expected);
    }
    // Nor does the last line need a break after it.
    ASSERT_TRUE(lf.endsWith(u'\n'));
    // Dropping the final line feed leaves "КонецДокумента" as the last characters of the text, and
    // it must still close the document.
    EXPECT_EQ(parse(lf.chopped(1)), expected);
}

TEST(StatementReader, UnreadableOrUndecodableFilesGiveNothing) {
    const QString missing = QStringLiteral("/nonexistent/statement.txt");
    const Result<Statement, BankError> none = loadFile(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), BankError::unreadable(missing));
    EXPECT_EQ(none.error().message, QStringLiteral("Не удалось прочитать файл: ") + missing);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("bad.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xC0\x98"); // not UTF-8, and 0x98 is unassigned in Windows-1251
    // Closing flushes the buffered bytes; otherwise loadFile() could find an empty file and the
    // test would not be about decoding.
    file.close();
    EXPECT_FALSE(loadFile(file.fileName()));
}

// Comma and point both work as the decimal mark, and text that is not wholly a finite number gives
// 0. A caller therefore can't tell "12р" from a real zero. A space between thousands is not
// accepted, so "1 234,56" gives 0 and not 1234.56, and "1e999", too large for a double, gives 0
// and not infinity.
TEST(StatementReader, AmountRule) {
    struct Case {
        const char* text;
        double amount;
    };
    const Case cases[] = {
        {"1234,56", 1234.56}, {"1234.56", 1234.56}, {"1 234,56", 0.0}, {"", 0.0},    {"12р", 0.0},
        {"-5", -5.0},         {"1e3", 1000.0},      {"inf", 0.0},      {"nan", 0.0}, {"1e999", 0.0},
        {"-infinity", 0.0},   {"0x10", 0.0},        {"1,2,3", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double amount = parseAmount(QString::fromUtf8(c.text));
        EXPECT_TRUE(std::isfinite(amount));
        EXPECT_DOUBLE_EQ(amount, c.amount);
    }
}

TEST(StatementReader, DocumentFieldsAndFallbackKeys) {
    struct Case {
        const char* name;
        const char* body;
        BankDoc expected;
    };
    // Starts from the kind that section() writes and lets each case set just what its body adds.
    // As whole documents are compared below, a key that fills an unexpected field fails the case
    // as well.
    auto doc = [](auto fill) {
        BankDoc d;
        d.kind = QStringLiteral("Платежное поручение");
        fill(d);
        return d;
    };
    // The text is split at the first "=", so "Номер=2=3" gives the number "2=3". The value is
    // trimmed but the key is not, which makes "Сумма " an unknown key and leaves the amount 0. For
    // the date, presence decides and not content: an empty "Дата=" keeps ДатаДокумента from being
    // used, and dateStr stays empty.
    const Case cases[] = {
        {"spaces around the value", "Сумма=   99  ", doc([](BankDoc& d) { d.amount = 99; })},
        {"space before = makes another key", "Сумма =99", doc([](BankDoc&) {})},
        {"payer account key wins over fallback", "ПлательщикСчет=2\nПлательщикРасчСчет=1",
         doc([](BankDoc& d) { d.payerAccount = QStringLiteral("1"); })},
        {"payer fallback key", "ПлательщикСчет=2",
         doc([](BankDoc& d) { d.payerAccount = QStringLiteral("2"); })},
        {"payee has no fallback key", "ПолучательРасчСчет=3", doc([](BankDoc&) {})},
        {"Дата wins over ДатаДокумента", "ДатаДокумента=02.01.2025\nДата=01.01.2025",
         doc([](BankDoc& d) { d.dateStr = QStringLiteral("01.01.2025"); })},
        {"empty Дата still wins", "Дата=\nДатаДокумента=02.01.2025", doc([](BankDoc&) {})},
        {"ДатаДокумента alone", "ДатаДокумента=02.01.2025",
         doc([](BankDoc& d) { d.dateStr = QStringLiteral("02.01.2025"); })},
        {"later key wins, value keeps =", "Номер=1\nНомер=2=3",
         doc([](BankDoc& d) { d.docNumber = QStringLiteral("2=3"); })},
        {"type line replaces the kind", "type=Ордер",
         doc([](BankDoc& d) { d.kind = QStringLiteral("Ордер"); })},
        {"keys are case-sensitive", "сумма=5", doc([](BankDoc&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Statement statement = parse(section(QString::fromUtf8(c.body)));
        ASSERT_EQ(statement.docs.size(), 1);
        EXPECT_EQ(statement.docs[0], c.expected);
    }
}

// An account counts when it stands outside a balance section and is not empty, so A is kept and B
// is not. The document numbered "lost" is dropped when the next one opens before it is closed, and
// closing lines with nothing open are ignored. The balance section without a date gives no day,
// and neither does the last one, which is never closed.
TEST(StatementReader, SectionsOpenAndClose) {
    const QString text = QStringLiteral("РасчСчет=A\n"
                                        "РасчСчет=\n"
                                        "СекцияДокумент\nНомер=lost\n"
                                        "СекцияДокумент=Ордер\nНомер=1\nКонецДокумента\n"
                                        "КонецДокумента\nКонецРасчСчет\n"
                                        "СекцияРасчСчет\nРасчСчет=B\nДатаКонца=2024-03-01\nКонецРасчСчет\n"
                                        "СекцияРасчСчет\nНачальныйОстаток=5\nКонецРасчСчет\n"
                                        "СекцияДокумент\nНомер=2\nКонецДокумента\n"
                                        "СекцияДокумент=X\nНомер=unfinished\n"
                                        "СекцияРасчСчет\nДатаНачала=01.03.2024\n");
    const Statement statement = parse(text);
    EXPECT_EQ(statement.accounts, QSet<QString>{QStringLiteral("A")});
    ASSERT_EQ(statement.docs.size(), 2);
    EXPECT_EQ(statement.docs[0].docNumber, QStringLiteral("1"));
    EXPECT_EQ(statement.docs[0].kind, QStringLiteral("Ордер"));
    EXPECT_EQ(statement.docs[1].docNumber, QStringLiteral("2"));
    // A section opened without "=" still makes a document, with an empty kind.
    EXPECT_EQ(statement.docs[1].kind, QString());
    ASSERT_EQ(statement.days.size(), 1);
    EXPECT_EQ(statement.days[0].date, localMidnight(2024, 3, 1));
}

// A balance over a period is the day of its start; either key alone dates it.
TEST(StatementReader, ABalanceIsDatedByItsPeriodsStart) {
    struct Case {
        const char* dates;
        QDateTime day;
    };
    // The first two cases differ in the order of the keys alone: the end date is used when there
    // is no start date, whichever line comes first.
    const Case cases[] = {
        {"ДатаНачала=01.03.2024\nДатаКонца=31.03.2024", localMidnight(2024, 3, 1)},
        {"ДатаКонца=31.03.2024\nДатаНачала=01.03.2024", localMidnight(2024, 3, 1)},
        {"ДатаНачала=01.03.2024", localMidnight(2024, 3, 1)},
        {"ДатаКонца=31.03.2024", localMidnight(2024, 3, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dates);
        const Statement statement = parse(QStringLiteral("СекцияРасчСчет\n") + QString::fromUtf8(c.dates) +
                                          QStringLiteral("\nНачальныйОстаток=5\nКонецРасчСчет\n"));
        ASSERT_EQ(statement.days.size(), 1);
        EXPECT_EQ(statement.days[0].date, c.day);
        EXPECT_DOUBLE_EQ(statement.days[0].start, 5.0);
    }
}

// Opening the balance section throws away the unfinished document, so the "КонецДокумента" at the
// end finds nothing to close, while the day itself is kept.
TEST(StatementReader, BalanceSectionDiscardsOpenDocument) {
    const Statement statement = parse(QStringLiteral("СекцияДокумент=A\nНомер=1\nСекцияРасчСчет\nДатаНачала="
                                                     "01.03.2024\nКонецРасчСчет\nКонецДокумента\n"));
    EXPECT_TRUE(statement.docs.isEmpty());
    EXPECT_EQ(statement.days.size(), 1);
}

// Day.month.year and year-month-day are read, with one or two digits for day and month and exactly
// four for the year. The whole text has to match: a leading space, a time after the date or a
// trailing dash gives no date. So does a day missing from the calendar, such as 31 February.
TEST(StatementDates, ParseDate) {
    struct Case {
        const char* text;
        std::optional<QDate> day;
    };
    const Case cases[] = {
        {"05.03.2024", QDate(2024, 3, 5)}, {"2024-03-01", QDate(2024, 3, 1)},
        {"5.3.2024", QDate(2024, 3, 5)},   {"31.02.2024", std::nullopt},
        {"05.03.24", std::nullopt},        {"", std::nullopt},
        {"05/03/2024", std::nullopt},      {"05.03.2024 10:00", std::nullopt},
        {"2024-3-1", QDate(2024, 3, 1)},   {"5.3.20245", std::nullopt},
        {"005.03.2024", std::nullopt},     {"2024-03-01-", std::nullopt},
        {" 05.03.2024", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = parseDate(QString::fromUtf8(c.text));
        // Equal presence is required first, so that reading *parsed below is valid whenever the
        // case expects a day.
        ASSERT_EQ(parsed.has_value(), c.day.has_value());
        if (c.day) {
            EXPECT_EQ(*parsed, localMidnight(c.day->year(), c.day->month(), c.day->day()));
        }
    }
}

// One document is changed step by step, so the order of the lines matters: the document date alone
// gives 5 March, a received date then takes precedence and gives 6 March, and with both unreadable
// the current moment is used.
TEST(StatementDates, PaymentDateFallsBackToDocumentDateThenNow) {
    BankDoc doc;
    doc.dateStr = QStringLiteral("05.03.2024");
    EXPECT_EQ(paymentDate(doc), localMidnight(2024, 3, 5));
    doc.receivedStr = QStringLiteral("06.03.2024");
    EXPECT_EQ(paymentDate(doc), localMidnight(2024, 3, 6));
    doc.receivedStr = QStringLiteral("garbage");
    doc.dateStr = QStringLiteral("also garbage");
    // The fallback moment can't be known in advance, so it is held between two readings of the
    // clock.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = paymentDate(doc);
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTime());
    EXPECT_EQ(dateDDMMYYYY(localMidnight(2024, 3, 5)), QStringLiteral("05.03.2024"));
}

// Accounts are compared as text, neither as numbers nor trimmed: "0407" and "407 " are both
// different from "407".
TEST(StatementReader, MarkIncomingComparesAccountsExactly) {
    QList<BankDoc> docs(3);
    docs[0].payeeAccount = QStringLiteral("407");
    docs[1].payeeAccount = QStringLiteral("0407");
    docs[2].payeeAccount = QStringLiteral("407 ");
    const QList<BankDoc> marked = markIncoming(docs, {QStringLiteral("407")});
    EXPECT_TRUE(marked[0].incoming);
    EXPECT_FALSE(marked[1].incoming);
    EXPECT_FALSE(marked[2].incoming);
    // The first document comes in already marked, and an empty account set clears it: the flag is
    // worked out afresh and not merely switched on.
    for (const BankDoc& doc : markIncoming(marked, {})) {
        EXPECT_FALSE(doc.incoming);
    }
}

TEST(StatementReader, DocumentKeyTellsPayersAndPayeesApart) {
    BankDoc a = incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), 1500, QStringLiteral("x"),
                         QStringLiteral("5001112223"));
    // Orders that differ from `a` in one side only: who pays, or whom.
    const struct {
        // A pointer to a member lets one loop change a different field each time;
        // other.*side.field applies side.field to the copy.
        QString BankDoc::*field;
        QString value;
    } sides[] = {{&BankDoc::payerInn, QStringLiteral("5009998887")},
                 {&BankDoc::payerAccount, QStringLiteral("40802")},
                 {&BankDoc::payeeInn, QStringLiteral("7709990001")},
                 {&BankDoc::payeeAccount, QStringLiteral("40702810000000000777")}};
    QList<BankDoc> others;
    for (const auto& side : sides) {
        BankDoc other = a;
        other.*side.field = side.value;
        SCOPED_TRACE(side.value.toStdString());
        EXPECT_NE(documentKey(a), documentKey(other));
        others.append(other);
    }
    EXPECT_EQ(documentKey(a), documentKey(BankDoc(a)));
    // A whole amount keeps one decimal in the key, and 0.1 further down is written without binary
    // rounding digits.
    EXPECT_TRUE(documentKey(a).contains(QStringLiteral("|1500.0|")));
    // The set carries the keys from one call to the next. The first call gets six documents and
    // returns five, dropping the second `a`; the next call returns nothing because that document's
    // key is already in the set.
    QSet<QString> seen;
    EXPECT_EQ(withoutRepeats(QList<BankDoc>{a} + others + QList<BankDoc>{a}, seen),
              QList<BankDoc>{a} + others);
    EXPECT_TRUE(withoutRepeats({others.last()}, seen).isEmpty());
    BankDoc d = a;
    // Rounded to two decimals this would be 1500.00 and the keys would be equal, so the key has to
    // carry the finer digits.
    d.amount = 1500.004;
    EXPECT_NE(documentKey(a), documentKey(d));
    a.amount = 0.1;
    EXPECT_TRUE(documentKey(a).contains(QStringLiteral("|0.1|")));
}

// The expected days hold where the process runs with Moscow's offsets. At +3, 20:59:59 UTC is
// 23:59:59 on the same day and 21:00 is midnight of the next. In July 2010, at +4, 20:30 UTC is
// already 00:30 on the 11th. The last case starts before the epoch, at −10800 seconds, and three
// hours bring it exactly to 1 January 1970.
TEST(StatementDates, LocalDayFollowsTheZonesOffsets) {
    struct Case {
        QDateTime utc;
        QDate day;
    };
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 1), QTime(20, 59, 59), Qt::UTC), QDate(2025, 3, 1)},
        {QDateTime(QDate(2025, 3, 1), QTime(21, 0), Qt::UTC), QDate(2025, 3, 2)},
        // Moscow kept summer time (+4) in 2010 and winter time (+3) before it.
        {QDateTime(QDate(2010, 1, 10), QTime(20, 30), Qt::UTC), QDate(2010, 1, 10)},
        {QDateTime(QDate(2010, 7, 10), QTime(20, 30), Qt::UTC), QDate(2010, 7, 11)},
        {QDateTime(QDate(1969, 12, 31), QTime(21, 0), Qt::UTC), QDate(1970, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(localDay(c.utc), c.day);
        // Qt's own conversion serves as a second reference beside the written days.
        EXPECT_EQ(localDay(c.utc), c.utc.toLocalTime().date());
    }
    // An invalid moment must give an invalid date, not some default day.
    EXPECT_FALSE(localDay(QDateTime()).isValid());
}
