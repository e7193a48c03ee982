/*
 * Runs the bank days screen against the shared store: scripted dialogs hand it statement files,
 * importStatement() reads them, and the tests look at the stored days, the saved data file, the
 * table and the message. Dialog answers have to be set before the import is called, and an import
 * with no answer waiting counts as cancelled. Changes made straight in the store must reach the
 * table too, as updates of single rows.
 */
#include "ModelSignals.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "bank/BankTestData.h"
#include "bank/ui/BankDaysViewController.h"
#include "model/Notifications.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <QStandardPaths>
#include <QTableView>

#include <memory>

namespace {

// Opening and closing balance stay 100 whatever the income, so days are told apart by their
// income. The figures need not add up, as they are taken as written.
QByteArray balanceDay(const char* day, const char* income) {
    return QByteArray("СекцияРасчСчет\nДатаНачала=") + day + "\nРасчСчет=40702810900000000001\n" +
           "НачальныйОстаток=100\nВсегоПоступило=" + income + "\nВсегоСписано=0\nКонечныйОстаток=100\n" +
           "КонецРасчСчет\n";
}

class BankDaysViewTest : public SharedStoreTest {
protected:
    // Writes the file into the test's folder and returns its full path, ready to be a dialog
    // answer. Empty sections give a statement without balances.
    QString statement(const QString& name, const QByteArray& sections) {
        writeFile(name, "1CClientBankExchange\n" + sections + "КонецФайла\n");
        return filePath(name);
    }
    // An absent list and an empty one look the same here; a test that needs the difference asks
    // has_value().
    QList<BankDay> storedDays() const { return Store::shared()->data().bankDays.value_or(QList<BankDay>{}); }

    ScriptedDialogs dialogs;
};

// Dates collide both between the two files and with the store: 10 March is in all three, with
// incomes 20, 99 and 6.
TEST_F(BankDaysViewTest, ImportTakesSeveralFilesAndStoresTheirDaysInOneChange) {
    Store::shared()->change([](AppData& data) {
        data.bankDays = QList<BankDay>{BankDay{BankTestData::localDay(2025, 3, 2), 1, 2, 3, 4},
                                       BankDay{BankTestData::localDay(2025, 3, 10), 5, 6, 7, 8}};
    });
    const QString first = statement(QStringLiteral("март.txt"),
                                    balanceDay("03.03.2025", "10") + balanceDay("10.03.2025", "20"));
    const QString second =
        statement(QStringLiteral("ещё.txt"), balanceDay("10.03.2025", "99") + balanceDay("01.03.2025", "30"));
    BankDaysViewController screen;
    // One answer with three paths, the middle one naming a file that does not exist; the files
    // around it must still be imported.
    dialogs.filesAnswers = {{first, filePath(QStringLiteral("нет.txt")), second}};
    int changes = 0;
    const QObject counting; // disconnects when the test ends
    // The context object is declared after the counter and so destroyed before it, which keeps the
    // lambda from touching a dead variable.
    QObject::connect(&Notifications::instance(), &Notifications::dataChanged, &counting, [&] { ++changes; });
    screen.importStatement();

    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_EQ(dialogs.openRequests[0].folder,
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_EQ(changes, 1);
    // The first of each day, across the files; the stored 10 March replaced, 2 March kept; oldest first.
    QList<double> incomes;
    for (const BankDay& day : storedDays()) {
        incomes.append(day.income);
    }
    // By date: 30 from the second file, 2 kept from the store, 10 and 20 from the first file.
    EXPECT_EQ(incomes, (QList<double>{30, 2, 10, 20}));
    const AppData saved = decodeAppData(readFile(QStringLiteral("data.json")));
    EXPECT_EQ(saved.bankDays.value_or(QList<BankDay>{}).size(), 4);
    EXPECT_EQ(screen.table()->model()->rowCount(), 4);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Движение денег обновлено"));
    // The count takes in all four stored days, but the sum just the imported ones: 30 + 10 + 20 =
    // 60, without the 2 of the kept 2 March.
    EXPECT_TRUE(dialogs.messages[0].informativeText.startsWith(
        QStringLiteral("Дней в базе: 4 (01.03.2025 — 10.03.2025). За этот период поступило 60,00 "
                       "₽.")));
}

TEST_F(BankDaysViewTest, AChangeReachesOnlyTheRowsOfTheDaysItTouched) {
    Store::shared()->change([](AppData& data) {
        data.bankDays = QList<BankDay>{BankDay{BankTestData::localDay(2025, 3, 2), 1, 2, 3, 4},
                                       BankDay{BankTestData::localDay(2025, 3, 10), 5, 6, 7, 8}};
        Invoice paid;
        paid.number = QStringLiteral("1");
        data.invoices = {paid};
    });
    const AppData initial = Store::shared()->data();
    BankDaysViewController screen;
    screen.show();
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        int rows;
        QList<int> changedRows; // newest first
        int inserted;
    };
    // The table runs newest first, the reverse of the stored list: 10 March is row 0 and 2 March,
    // the list's first day, is row 1. The payment is dated 01:00 on 10 March, so it has to be
    // matched by day and not by exact moment to change row 0.
    const Case cases[] = {
        {"a closing balance", [](AppData& d) { (*d.bankDays)[0].end = 40; }, 2, {1}, 0},
        {"a day added",
         [](AppData& d) {
             d.bankDays->append(BankDay{BankTestData::localDay(2025, 3, 5), 0, 0, 0, 0});
         },
         3,
         {},
         1},
        {"a payment of that day in the books",
         [](AppData& d) {
             Payment payment;
             payment.amount = 6;
             payment.date = BankTestData::localDay(2025, 3, 10).addSecs(3600);
             d.invoices[0].payments = QList<Payment>{payment};
         },
         2,
         {0},
         0},
        {"an invoice's note", [](AppData& d) { d.invoices[0].note = QStringLiteral("—"); }, 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restoring the data comes before the recorder is attached, so signals from the restore
        // are not counted in the case.
        Store::shared()->replaceData(initial);
        ModelSignals seen(screen.table()->model());
        Store::shared()->change(c.change);
        EXPECT_EQ(screen.table()->model()->rowCount(), c.rows);
        // A reset would make a view drop its selection and current row, so even a new day has to
        // arrive as an inserted row.
        EXPECT_EQ(seen.resets, 0);
        EXPECT_EQ(seen.changedRows, c.changedRows);
        EXPECT_EQ(seen.inserted, c.inserted);
    }
}

TEST_F(BankDaysViewTest, CancelledOrDaylessFilesStoreNothing) {
    BankDaysViewController screen;
    screen.importStatement(); // cancelled
    EXPECT_TRUE(dialogs.messages.isEmpty());

    dialogs.filesAnswers = {
        {statement(QStringLiteral("пусто.txt"), {}), filePath(QStringLiteral("нет.txt"))}};
    screen.importStatement();
    EXPECT_TRUE(storedDays().isEmpty());
    // storedDays() would also be empty for a stored empty list; this makes sure that nothing was
    // written.
    EXPECT_FALSE(Store::shared()->data().bankDays.has_value());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Дневных остатков не найдено"));
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("В выбранных файлах нет секций с остатками (не читались: нет.txt)."));
}

} // namespace
