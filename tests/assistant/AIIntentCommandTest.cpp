/*
 * Runs the real program with --ai-intent over a small data file and compares its whole output with
 * the expected text. The first line of output tells how the request was read; for delivery notes
 * and exports a second line tells what would be done with the invoices in the store. The fixture
 * writes data.json before the test and keeps its bytes, so that a comparison after the last case
 * shows that no run altered the file. As the runs share one unchanged store, the cases don't
 * depend on each other's order.
 */
#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "model/RecordCoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The real program over a small store: invoices of 2024 and periods with a year, so that today
// does not matter.
class AIIntentCommandTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        Counterparty vector;
        vector.name = QStringLiteral("ООО Вектор");
        Counterparty other;
        other.name = QStringLiteral("ИП Смирнов");
        AppData data;
        data.counterparties = {vector, other};
        // Invoice 1 is the only one that is neither a draft nor already has a torg12, so it is the
        // only one a plan can create a note for. The last two numbers hold a quote, a backslash
        // and a tab to show how the output escapes them, and they belong to no counterparty.
        data.invoices = {
            invoice(QStringLiteral("1"), QDate(2024, 11, 5), InvoiceStatus::Sent, false, vector.id),
            invoice(QStringLiteral("2"), QDate(2024, 11, 20), InvoiceStatus::Paid, true, vector.id),
            invoice(QStringLiteral("3"), QDate(2024, 12, 1), InvoiceStatus::Draft, false, other.id),
            invoice(QStringLiteral("А\"1\\"), QDate(2024, 10, 1), InvoiceStatus::Sent, true, std::nullopt),
            invoice(QStringLiteral("Б\t2"), QDate(2024, 9, 1), InvoiceStatus::Sent, true, std::nullopt),
        };
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
        m_dataBefore = readFile(QStringLiteral("data.json"));
    }

    static Invoice invoice(const QString& number, const QDate& date, InvoiceStatus status, bool torg12,
                           const std::optional<QUuid>& cp) {
        Invoice result;
        result.number = number;
        // Noon in Moscow is 09:00 UTC on these dates, so the invoice falls on the same calendar
        // day in both zones and a period's edge can't shift it.
        result.date = QDateTime(date, QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
        result.status = status;
        result.counterpartyId = cp;
        if (torg12) {
            // An empty value is enough: what counts in these cases is whether the invoice has a
            // torg12 at all.
            result.torg12 = Torg12Data{};
        }
        return result;
    }

    QByteArray m_dataBefore;
};

} // namespace

// An export picks from what exists. Notes for invoices 2, 1 and 7 give only 2, since 1 has no
// torg12 and is reported as not found just like the unknown 7. Drafts do count for an export of
// invoices: the last two are 2 and 3.
TEST_F(AIIntentCommandTest, PrintsHowEachRequestIsRead) {
    struct Case {
        QStringList args;
        QString out;
    };
    const auto intent = [](const QString& request) {
        return QStringList{QStringLiteral("--ai-intent"), request};
    };
    // Plans list invoices by date, so "Б\t2" of September comes before "2" of November. Draft 3 is
    // reported when the request names it, but left out without a word when all invoices are asked
    // for. It doesn't count among the last ones either: "except the last two" excludes 1 and 2,
    // not 2 and 3.
    const Case cases[] = {
        {intent(QStringLiteral("сделай счёт ООО Вектор, 50 штук пакета 105х190")),
         QStringLiteral("INTENT: нет (обычный генератор счёта)\n")},
        // Only the first argument after the option is the request.
        {{QStringLiteral("--ai-intent"), QStringLiteral("акт"), QStringLiteral("сверки")},
         QStringLiteral("INTENT: нет (обычный генератор счёта)\n")},
        {intent(QStringLiteral("акт сверки")),
         QStringLiteral("INTENT: акт сверки, контрагент=— период=—…—\n")},
        {intent(QStringLiteral("Акт сверки с Вектором за 2024 год")),
         QStringLiteral("INTENT: акт сверки, контрагент=ООО Вектор период=01.01.2024…31.12.2024\n")},
        {intent(QStringLiteral("накладные по всем счетам")),
         QStringLiteral(
             "INTENT: накладная all=true номера=[] кроме=[] кроме_последних=— кроме_первых=— "
             "useLast=falsex1 cp=—\n"
             "ПЛАН: создать 1 [1] уже_есть=[\"Б\\t2\", \"А\\\"1\\\\\", \"2\"] черновики=[] исключены=[] "
             "не_найдены=[]\n")},
        {intent(QStringLiteral("накладные для счетов 3, 2 и 9")),
         QStringLiteral(
             "INTENT: накладная all=false номера=[\"3\", \"2\", \"9\"] кроме=[] кроме_последних=— "
             "кроме_первых=— useLast=falsex1 cp=—\n"
             "ПЛАН: создать 0 [] уже_есть=[\"2\"] черновики=[\"3\"] исключены=[] не_найдены=[\"9\"]\n")},
        {intent(QStringLiteral("накладные кроме последних двух")),
         QStringLiteral(
             "INTENT: накладная all=true номера=[] кроме=[] кроме_последних=2 кроме_первых=— "
             "useLast=falsex1 cp=—\n"
             "ПЛАН: создать 0 [] уже_есть=[\"Б\\t2\", \"А\\\"1\\\\\"] черновики=[] исключены=[\"1\", \"2\"] "
             "не_найдены=[]\n")},
        {intent(QStringLiteral("накладная для последнего счёта Вектора")),
         QStringLiteral("INTENT: накладная all=false номера=[] кроме=[] кроме_последних=— кроме_первых=— "
                        "useLast=truex1 cp=ООО Вектор\n"
                        "ПЛАН: создать 0 [] уже_есть=[\"2\"] черновики=[] исключены=[] не_найдены=[]\n")},
        {intent(QStringLiteral("выгрузи счета Вектора за ноябрь 2024 в excel")),
         QStringLiteral("INTENT: выгрузка XLS счета all=false номера=[] useLast=falsex10 cp=ООО Вектор "
                        "период=01.11.2024…30.11.2024\n"
                        "ВЫГРУЗКА: 2 [1,2] не_найдены=[]\n")},
        {intent(QStringLiteral("выгрузи накладные по счетам 2 и 1 и 7")),
         QStringLiteral(
             "INTENT: выгрузка XLS накладные all=false номера=[\"2\", \"1\", \"7\"] useLast=falsex10 "
             "cp=— период=—…—\n"
             "ВЫГРУЗКА: 1 [2] не_найдены=[\"1\", \"7\"]\n")},
        {intent(QStringLiteral("выгрузи последние 2 документа")),
         QStringLiteral("INTENT: выгрузка XLS счета all=false номера=[] useLast=truex2 cp=— период=—…—\n"
                        "ВЫГРУЗКА: 2 [2,3] не_найдены=[]\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandRun result = runZarnik(c.args, dataDir());
        // A request that isn't recognised is an ordinary answer too, with status 0 and nothing on
        // standard error.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, QString());
    }
    EXPECT_EQ(readFile(QStringLiteral("data.json")), m_dataBefore) << "nothing is saved";
}
