/*
 * Checks how daily bank figures are set beside the payments recorded on invoices, how days are
 * gathered from statement files, and the Russian texts that describe them. Day lists are built in
 * memory and go through rows() into footer(), while the reading test uses a fixture statement and
 * files in a temporary directory. Texts are compared in full, so a changed word or number format
 * fails here.
 */
#include "bank/BankDays.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

BankDay dayOf(const QDate& date, double income, double end = 0) {
    BankDay day;
    day.date = QDateTime(date, QTime(0, 0));
    day.income = income;
    // One rouble spent per day makes the expected expense total equal the number of days, 3,00 for
    // three.
    day.expense = 1;
    day.end = end;
    return day;
}

void addPayment(AppData& data, const QDate& date, double amount) {
    Invoice invoice;
    invoice.status = InvoiceStatus::Draft; // every status counts
    Payment payment;
    payment.amount = amount;
    // Bank days sit at midnight, so a 15:30 payment meets its day only if the two are compared by
    // calendar date.
    payment.date = QDateTime(date, QTime(15, 30));
    invoice.payments = QList<Payment>{payment};
    data.invoices.append(invoice);
}

} // namespace

TEST(BankDaysTest, RowsNewestFirstWithTheBooksBesideTheBank) {
    AppData data;
    data.bankDays = QList<BankDay>{dayOf(QDate(2025, 3, 1), 100, 10), dayOf(QDate(2025, 3, 3), 50, 30),
                                   dayOf(QDate(2025, 3, 2), 20, 20)};
    addPayment(data, QDate(2025, 3, 1), 99.996);
    addPayment(data, QDate(2025, 3, 3), 49.99);
    addPayment(data, QDate(2025, 3, 4), 1000); // no bank figures that day
    const QList<BankDays::Row> rows = BankDays::rows(data);
    ASSERT_EQ(rows.size(), 3);
    struct Expect {
        QDate date;
        double program;
        bool differs;
    };
    // The bank has 50, 20 and 100 for these days. A gap of 0.01 or 20 counts as a difference, but
    // 100 against 99.996 is under half a kopeck and does not.
    const Expect expected[] = {
        {QDate(2025, 3, 3), 49.99, true}, {QDate(2025, 3, 2), 0, true}, {QDate(2025, 3, 1), 99.996, false}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i).day.date.date(), expected[i].date);
        EXPECT_DOUBLE_EQ(rows.at(i).program, expected[i].program);
        EXPECT_EQ(rows.at(i).differs, expected[i].differs);
    }
    // Income is 100 + 50 + 20, and the balance is that of the newest day, not a sum. Payments give
    // 99.996 + 49.99 = 149.986, shown as 149,99; the 1000 of 4 March stays out.
    EXPECT_EQ(BankDays::footer(rows),
              QStringLiteral(
                  "Период 01.03.2025 — 03.03.2025: дней 3, поступило 170,00 ₽, списано 3,00 ₽. Остаток "
                  "на "
                  "03.03.2025: 30,00 ₽. Оплат по счетам за эти дни: 149,99 ₽."));
    EXPECT_EQ(
        BankDays::footer({}),
        QStringLiteral("Данных нет: импортируй банковскую выписку — дни с остатками возьмутся из неё."));
}

class BankDaysReadTest : public TempDataDirTest {};

TEST_F(BankDaysReadTest, FirstBalanceOfADayWinsAndUnreadableFilesAreNamed) {
    const QString statement = QStringLiteral(ZARNIK_TEST_FIXTURES "/bank/statement-utf8.txt");
    writeFile(QStringLiteral("empty.txt"), QByteArray("1CClientBankExchange\nКонецФайла\n"));
    // Passing the same statement twice offers each of its days twice, yet a date may come out
    // once.
    const BankDays::DaysRead read =
        BankDays::readDays({statement, filePath(QStringLiteral("missing.txt")), statement});
    ASSERT_FALSE(read.days.isEmpty());
    QSet<QDate> days;
    for (const BankDay& day : read.days) {
        EXPECT_FALSE(days.contains(day.date.toLocalTime().date()));
        days.insert(day.date.toLocalTime().date());
    }
    EXPECT_EQ(read.unreadable, QStringList{QStringLiteral("missing.txt")});

    // A file with no balance sections is still readable, so empty.txt is not named in the message.
    const BankDays::DaysRead none =
        BankDays::readDays({filePath(QStringLiteral("empty.txt")), filePath(QStringLiteral("missing.txt"))});
    EXPECT_TRUE(none.days.isEmpty());
    EXPECT_EQ(BankDays::noDaysText(none),
              QStringLiteral("В выбранных файлах нет секций с остатками (не читались: missing.txt)."));
    EXPECT_EQ(BankDays::noDaysText(BankDays::DaysRead{}),
              QStringLiteral("В выбранных файлах нет секций с остатками."));
}

TEST(BankDaysTest, StoredTextNamesTheStoredRange) {
    AppData data;
    data.bankDays = QList<BankDay>{dayOf(QDate(2025, 1, 5), 5, 1), dayOf(QDate(2025, 3, 9), 7, 250.5)};
    // The count, range and balance come from the stored days, but the income comes from the list
    // passed in: 5,00, not 5 + 7.
    EXPECT_EQ(BankDays::storedText(data, {dayOf(QDate(2025, 1, 5), 5, 1)}),
              QStringLiteral("Дней в базе: 2 (05.01.2025 — 09.03.2025). За этот период поступило 5,00 ₽. "
                             "Остаток на "
                             "последнюю дату: 250,50 ₽."));
}
