#include "model/RecordCoding.h"

#include "BankTestData.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace BankTestData;

namespace {

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// The three bank commands run by the real program over a temporary data folder.
class BankCommandsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        AppData data = withOrganization();
        const QUuid romashka =
            addCounterparty(data, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("5001112223")).id;
        const QUuid lutik =
            addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445")).id;
        addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
        addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 2, 10), 1000, lutik);
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
    }

    CommandRun zarnik(const QStringList& args) const {
        QProcess process;
        // Qt warns on standard error without a runtime folder; the commands' own errors go there too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dataDir());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZARNIK_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    AppData stored() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }
};

TEST_F(BankCommandsTest, BankPlanPrintsAndWritesNothing) {
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const CommandRun run = zarnik({QStringLiteral("--bank-plan"), fixture("statement-cp1251.txt")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0],
              QStringLiteral("+ 03.03.2025 №101      1500.00 → счёт 15 (счёт № 15 из назначения) | ООО "
                             "\"Ромашка\" | Оплата по СЧЁТУ № 15 от 01.03.2025, без НДС"));
    EXPECT_EQ(lines[3], QStringLiteral("--- расходы (исходящих): 2, помечено как расходы: 2"));
    EXPECT_EQ(lines[10],
              QStringLiteral("--- наших счетов в выписке: 1, входящих: 3, исходящих: 2, дней остатков: 2"));
    EXPECT_EQ(lines[11], QString());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);

    const CommandRun unreadable =
        zarnik({QStringLiteral("--bank-plan"), filePath(QStringLiteral("нет.txt"))});
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.out, QString());
    EXPECT_EQ(unreadable.err, QStringLiteral("Не удалось прочитать файл\n"));
}

TEST_F(BankCommandsTest, ImportPaymentsWritesPaymentsAndOurDays) {
    const QString missing = filePath(QStringLiteral("нет.txt"));
    const CommandRun run = zarnik({QStringLiteral("--import-payments"), fixture("statement-utf8.txt"),
                                   fixture("foreign.txt"), missing, fixture("statement-cp1251.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              QStringLiteral("Входящих платежей: 6. Записано оплат: 2. Оплачены: [15]. Частично: [30]. "
                             "Подвязано по ИНН: []. Пропущено как уже учтённые: 2\n"
                             "Заведено контрагентов: 1: ИП Петров Пётр Петрович — не клиент\n"));
    EXPECT_EQ(run.err,
              QStringLiteral("Ошибка: В выписке не найдено ни одного расчётного счёта, совпадающего с "
                             "реквизитами организаций\nОшибка: Не удалось прочитать файл: ") +
                  missing + u'\n');
    const AppData data = stored();
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Paid);
    EXPECT_EQ(data.invoices[0].paidOrderNumber, QStringLiteral("101"));
    EXPECT_EQ(data.invoices[1].status, InvoiceStatus::PartiallyPaid);
    ASSERT_TRUE(data.bankDays);
    ASSERT_EQ(data.bankDays->size(), 2); // the foreign statement's day is not ours
    EXPECT_EQ(data.bankDays->at(0).date, localDay(2025, 3, 3));

    const CommandRun again = zarnik({QStringLiteral("--import-payments"), fixture("statement-utf8.txt")});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("Записано оплат: 0.")));

    const CommandRun none = zarnik({QStringLiteral("--import-payments"), QStringLiteral("--all")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, QStringLiteral("Укажите путь к файлу выписки\n"));
}

TEST_F(BankCommandsTest, ImportExpensesRecordsEachDocumentOnce) {
    const CommandRun run = zarnik({QStringLiteral("--import-expenses"), fixture("statement-utf8.txt"),
                                   fixture("statement-cp1251.txt"), fixture("statement-utf8.txt")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Записано расходов: 2\n"
                                      "Заведено контрагентов: 1: ООО ПЭК\n"
                                      "   Логистика                        1 шт         300.00\n"
                                      "   Комиссии банка                   1 шт         150.00\n"));
    EXPECT_EQ(stored().expenses->size(), 2);

    const CommandRun repeat = zarnik({QStringLiteral("--import-expenses"), fixture("statement-utf8.txt")});
    EXPECT_EQ(repeat.out, QStringLiteral("Записано расходов: 0\n"));
    const CommandRun all =
        zarnik({QStringLiteral("--import-expenses"), QStringLiteral("--all"), fixture("statement-utf8.txt")});
    EXPECT_TRUE(all.out.startsWith(QStringLiteral("Записано расходов: 2\n")));
    EXPECT_EQ(stored().expenses->size(), 4);

    const CommandRun refused =
        zarnik({QStringLiteral("--import-expenses"), fixture("foreign.txt"), filePath(QStringLiteral("x"))});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, QStringLiteral("Записано расходов: 0\n"));
    EXPECT_EQ(refused.err,
              QStringLiteral("В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами "
                             "организаций: ") +
                  fixture("foreign.txt") + QStringLiteral("\nНе удалось прочитать ") +
                  filePath(QStringLiteral("x")) + u'\n');
    EXPECT_EQ(stored().expenses->size(), 4);

    const CommandRun onlyAll = zarnik({QStringLiteral("--import-expenses"), QStringLiteral("--all")});
    EXPECT_EQ(onlyAll.status, 0);
    EXPECT_EQ(onlyAll.out, QStringLiteral("Записано расходов: 0\n"));
}
