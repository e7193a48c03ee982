/*
 * Runs the built program as a child process with its command-line options and checks the exit
 * status, both output streams and the data file it leaves. A test writes its input files to a
 * folder of their own, may seed data.json through store(), calls zarnik() and then reads the
 * result back through stored() or as raw bytes. Nothing is shared with the child except files and
 * environment, so the expected Russian texts here are the exact wording of the program's messages.
 * Several tests run the program twice, because the second run must see what the first one saved.
 */
#include "model/RecordCoding.h"
#include "references/ImportTexts.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// What one finished run left behind. Both streams are decoded as UTF-8, so they compare directly
// with the Russian literals.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

class ImportCommandsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // A fatal failure here keeps the test body from running without its folders.
        ASSERT_TRUE(m_inputs.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        // Qt also warns about a runtime folder that others can access, and that warning would
        // spoil the exact comparisons of standard error.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the program to its end and collects the result. With no dataFolder, ZARNIK_DATA_DIR
    // stays as this process has it; a given one replaces it for this run alone. A run longer than
    // 30 seconds fails the test, but without stopping it at this point.
    Outcome zarnik(const QStringList& args, const QString& dataFolder = QString()) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A private runtime folder keeps Qt's warning about a missing one out of standard error.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        if (!dataFolder.isEmpty()) {
            env.insert(QStringLiteral("ZARNIK_DATA_DIR"), dataFolder);
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZARNIK_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                       QString::fromUtf8(process.readAllStandardError())};
    }

    // Input files live outside the data folder.
    QString input(const QString& name, const QByteArray& bytes) const {
        // Writing under a name used before replaces the old content. The file is closed when this
        // method returns, so the bytes are on disk before the child starts.
        QFile file(m_inputs.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Seeding and reading back go through the model's own coding, so tests compare AppData values.
    // Where a file must stay untouched, they compare its raw bytes instead.
    void store(const AppData& data) const { writeFile(QStringLiteral("data.json"), encodeAppData(data)); }
    AppData stored() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }
    bool hasDataFile() const { return QFileInfo::exists(filePath(QStringLiteral("data.json"))); }

    // Data with the three migration flags already set, so that a difference found after a run
    // comes from the command under test and not from a pending migration.
    static AppData migrated() {
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        return data;
    }

    // The date is fixed, which keeps runs repeatable, and the line count lets a test tell two
    // invoices with the same number apart.
    static Invoice invoice(const QString& number, VatRate rate, int lines) {
        Invoice invoice;
        invoice.number = number;
        invoice.date = QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);
        invoice.vatRate = rate;
        for (int i = 0; i < lines; ++i) {
            InvoiceLine line;
            line.name = QStringLiteral("Товар %1").arg(i + 1);
            invoice.lines.append(line);
        }
        return invoice;
    }

    QTemporaryDir m_inputs;
    QTemporaryDir m_runtime;
};

// A header and one row, hence the count of 1 in the tests that import it.
const QByteArray kPartnersCsv = "Наименование;ИНН;КПП\nООО Ромашка;7701234567;770101001\n";

// One counterparty record of a Kelvara 7 backup: short name, INN, marker, name and address fields.
QByteArray kv7Backup() {
    // Two marker bytes, one length byte, then the text. Windows-1251 takes one byte per letter, so
    // "Ромашка" gets length 7; a text must be short enough for its length to fit that single byte.
    const auto field = [](const QString& text) {
        const QByteArray bytes = cp1251(text);
        return QByteArray("\x01\x02", 2) + char(bytes.size()) + bytes;
    };
    // The zero bytes are built by count, because a plain string literal would end at the first of
    // them.
    return QByteArray(4, '\0') + field(QStringLiteral("Ромашка")) + "    7701234567" + QByteArray(2, '\0') +
           "01lPrClAB12" + field(QStringLiteral("ООО «Ромашка»")) +
           field(QStringLiteral("Адрес: 125009, Российская Федерация, г. Москва, ул. Примерная, д. 1"));
}

} // namespace

TEST_F(ImportCommandsTest, ImportPartnersSavesAndCountsSkipsOnTheSecondRun) {
    const QString csv = input(QStringLiteral("list.csv"), kPartnersCsv);
    const Outcome first = zarnik({QStringLiteral("--import-partners"), csv});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("Добавлено: 1, пропущено (уже есть): 0\n"));
    // Fatal on purpose: the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(stored().counterparties.size(), 1);
    EXPECT_EQ(stored().counterparties[0].inn, QStringLiteral("7701234567"));

    // The same file again: the stored counterparty is recognised, so the run counts a skip, still
    // succeeds and adds no double.
    const Outcome second = zarnik({QStringLiteral("--import-partners"), csv});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, QStringLiteral("Добавлено: 0, пропущено (уже есть): 1\n"));
    EXPECT_EQ(stored().counterparties.size(), 1);
}

TEST_F(ImportCommandsTest, ImportPartnersSaysWhenItCutALongName) {
    // The name is 1048576 letters long. It is cut to the limit instead of being refused, and the
    // extra clause about shortened texts appears in the report, which the ordinary import above
    // does not have.
    const QString csv =
        input(QStringLiteral("long.csv"), "Наименование;ИНН\n" + QByteArray(1 << 20, 'N') + ";7701234567\n");
    const Outcome run = zarnik({QStringLiteral("--import-partners"), csv});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("Добавлено: 1, пропущено (уже есть): 0, слишком длинные тексты сокращены: 1\n"));
    ASSERT_EQ(stored().counterparties.size(), 1);
    EXPECT_EQ(stored().counterparties[0].name.size(), ImportTexts::kMaxNameLength);
}

// Three kinds of failure: a table with a header but no rows, broken JSON and a file that does not
// exist. In each, the counts still go to standard output, the status is 1 and data.json is written
// nevertheless.
TEST_F(ImportCommandsTest, ImporterErrorsGoToStandardErrorAndTheFileIsStillSaved) {
    struct Case {
        QStringList args;
        QString out;
        QString err;
    };
    const Case cases[] = {
        {{QStringLiteral("--import-partners"), input(QStringLiteral("h.csv"), "Наименование;ИНН\n")},
         QStringLiteral("Добавлено: 0, пропущено (уже есть): 0\n"),
         QStringLiteral("Ошибка: Нет данных (пустой файл)\n")},
        {{QStringLiteral("--import-invoices"), input(QStringLiteral("bad.json"), "{")},
         QStringLiteral("Счета — добавлено: 0, пропущено: 0, новых контрагентов: 0\n"),
         QStringLiteral("Ошибка: Разбор JSON: ")},
        {{QStringLiteral("--import-kv7"), m_inputs.filePath(QStringLiteral("none.fbk"))},
         QStringLiteral("Добавлено: 0, пропущено (уже есть / без имени): 0\n"),
         QStringLiteral("Ошибка: Не удалось прочитать файл: ") +
             m_inputs.filePath(QStringLiteral("none.fbk")) + QStringLiteral("\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Without this, the file left by the previous case would satisfy the check at the end of
        // the loop.
        QFile::remove(filePath(QStringLiteral("data.json")));
        const Outcome run = zarnik(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        // Compared as a prefix, since the JSON case leaves open the parser's own words after the
        // colon.
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
        EXPECT_TRUE(hasDataFile());
    }
}

TEST_F(ImportCommandsTest, ADataFolderThatIsAPlainFileIsRefusedBeforeTheImport) {
    // It can be neither read nor written, nor locked.
    const QString notAFolder = input(QStringLiteral("plain-file"), "x");
    const Outcome run = zarnik(
        {QStringLiteral("--import-partners"), input(QStringLiteral("list.csv"), kPartnersCsv)}, notAFolder);
    EXPECT_EQ(run.status, 1);
    // Empty output shows that the refusal came first: an import that had run would have printed
    // its counts, even after an error.
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QStringLiteral("Не удалось занять папку данных: часть пути — не папка\n"));
    // The file standing in for the folder must keep its content.
    QFile left(notAFolder);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), "x");
}

TEST_F(ImportCommandsTest, EveryCommandThatChangesDataFailsWhenItsSaveFails) {
    // "data.json" links to a readable file whose name leaves no room for the save's temporary
    // "<name>.XXXXXX" beside it: loading works, replacing fails, also for root.
    AppData data = migrated();
    // One invoice serves two cases below: its 20% rate gives --strip-vat something to remove, and
    // its number is the one --duplicate looks for.
    data.invoices = {invoice(QStringLiteral("5"), VatRate::R20, 1)};
    // 250 letters plus the 7 of ".XXXXXX" make 257, over the usual limit of 255 bytes for a file
    // name, while the 250 alone still fit.
    const QString target = QString(250, u'd');
    writeFile(target, encodeAppData(data));
    const QByteArray before = readFile(target);
    // The target is a bare name, so the link resolves inside the data folder, next to itself.
    ASSERT_TRUE(QFile::link(target, filePath(QStringLiteral("data.json"))));
    struct Case {
        QStringList args;
        QString out;
    };
    // The importers and --strip-vat print their report although the save fails; --import-org and
    // --duplicate print nothing then. As no case manages to save, they all start from the same
    // data.
    const Case cases[] = {
        {{QStringLiteral("--import-partners"), input(QStringLiteral("list.csv"), kPartnersCsv)},
         QStringLiteral("Добавлено: 1, пропущено (уже есть): 0\n")},
        {{QStringLiteral("--import-invoices"),
          input(QStringLiteral("inv.json"), R"([{"num":"7","date":"2025-03-05","inn":"7701234567","kpp":"",
                "name":"ООО Ромашка","sum":0,"lines":[]}])")},
         QStringLiteral("Счета — добавлено: 1, пропущено: 0, новых контрагентов: 1\n")},
        {{QStringLiteral("--import-kv7"), input(QStringLiteral("kelvara.fbk"), kv7Backup())},
         QStringLiteral("Добавлено: 1, пропущено (уже есть / без имени): 0\n")},
        {{QStringLiteral("--strip-vat"), QStringLiteral("--apply")},
         QStringLiteral("Снято ставок НДС: 1\n   счёт 5: было «20%»\n")},
        {{QStringLiteral("--import-org"),
          input(QStringLiteral("card.txt"), "ИП Пример\nИНН: 770123456789\n")},
         QString()},
        {{QStringLiteral("--duplicate"), QStringLiteral("5")}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome run = zarnik(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(run.err.contains(QStringLiteral("data.json не сохранён"))) << run.err.toStdString();
        EXPECT_EQ(readFile(target), before);
        // A save that replaced data.json itself would have left a regular file in place of the
        // link.
        EXPECT_TRUE(QFileInfo(filePath(QStringLiteral("data.json"))).isSymLink());
    }
}

// Two invoices share one INN and KPP, so they bring a single new counterparty. The second has no
// lines and is imported all the same.
TEST_F(ImportCommandsTest, ImportInvoicesReportsAllPresentAsSkipped) {
    const QString json =
        input(QStringLiteral("inv.json"),
              R"([{"num":"7","date":"2025-03-05","inn":"7701234567","kpp":"","name":"ООО Ромашка","sum":10,
             "lines":[{"name":"Пакет","qty":2,"price":5,"nds":20,"mode":1}]},
            {"num":"8","date":"2025-03-05","inn":"7701234567","kpp":"","name":"ООО Ромашка","sum":0,"lines":[]}])");
    const Outcome first = zarnik({QStringLiteral("--import-invoices"), json});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("Счета — добавлено: 2, пропущено: 0, новых контрагентов: 1\n"));
    const AppData data = stored();
    ASSERT_EQ(data.invoices.size(), 2);
    // Imported invoices count as already sent, whereas a copy made by --duplicate starts as a
    // draft.
    EXPECT_EQ(data.invoices[0].status, InvoiceStatus::Sent);
    // The input has a date without a time, which becomes the start of that day in local time.
    EXPECT_EQ(data.invoices[0].date, QDate(2025, 3, 5).startOfDay());

    const Outcome second = zarnik({QStringLiteral("--import-invoices"), json});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, QStringLiteral("Счета — добавлено: 0, пропущено: 2, новых контрагентов: 0\n"));
}

TEST_F(ImportCommandsTest, Kv7ImportAndDump) {
    const QString path = input(QStringLiteral("kelvara.fbk"), kv7Backup());

    const Outcome dump = zarnik({QStringLiteral("--kv7-dump"), path});
    EXPECT_EQ(dump.status, 0);
    // The columns begin with the INN; two stay empty for this record. The address is printed
    // without its leading "Адрес: ".
    EXPECT_EQ(dump.out,
              QStringLiteral("7701234567 |  |  | Ромашка | ООО «Ромашка» | 125009, Российская Федерация, "
                             "г. Москва, ул. Примерная, д. 1\n"));
    // Dumping only reads, so it must not create a data file.
    EXPECT_FALSE(hasDataFile());
    // A file that starts like a ZIP archive and holds no records is no error: the output is empty
    // and the status 0.
    const Outcome empty =
        zarnik({QStringLiteral("--kv7-dump"), input(QStringLiteral("x.zip"), "PK\x03\x04")});
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(empty.out.isEmpty());
    EXPECT_FALSE(hasDataFile());

    const Outcome first = zarnik({QStringLiteral("--import-kv7"), path});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("Добавлено: 1, пропущено (уже есть / без имени): 0\n"));
    const Outcome second = zarnik({QStringLiteral("--import-kv7"), path});
    EXPECT_EQ(second.out, QStringLiteral("Добавлено: 0, пропущено (уже есть / без имени): 1\n"));
    EXPECT_EQ(stored().counterparties.size(), 1);
}

// When the file after --kv7-dump cannot be read, the option does not apply and the search goes on
// to the next one. The report of --strip-vat, with no invoices stored, shows that it ran instead.
TEST_F(ImportCommandsTest, AnUnreadableDumpFileIsPassedOver) {
    const Outcome run = zarnik({QStringLiteral("--kv7-dump"), m_inputs.filePath(QStringLiteral("none")),
                                QStringLiteral("--strip-vat")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("Снято ставок НДС: 0\n"));
}

TEST_F(ImportCommandsTest, StripVatChangesNothingWithoutApply) {
    AppData data = migrated();
    data.invoices = {invoice(QStringLiteral("1"), VatRate::R20, 1)};
    store(data);
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const Outcome run = zarnik({QStringLiteral("--strip-vat")});
    EXPECT_EQ(run.status, 0);
    // The count is 0 although the stored invoice has a 20% rate: without --apply nothing is
    // removed, and the file stays the same byte for byte.
    EXPECT_EQ(run.out, QStringLiteral("Снято ставок НДС: 0\n"));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

TEST_F(ImportCommandsTest, StripVatWithApplyListsEveryInvoiceAndClearsOrganisations) {
    AppData data = migrated();
    Organization org;
    org.defaultVatRate = VatRate::R20;
    data.organizations = {org};
    // Three invoices but a count of 2: a rate of 0% is still a rate and gets removed, while an
    // invoice without VAT is not listed. The organisation's default rate is cleared too, without
    // being counted.
    data.invoices = {invoice(QStringLiteral("1"), VatRate::Zero, 1),
                     invoice(QStringLiteral("2"), VatRate::None, 1),
                     invoice(QStringLiteral("3"), VatRate::Inside20, 1)};
    store(data);
    // Here --apply comes first, in the failing-save test second; its position does not matter.
    const Outcome run = zarnik({QStringLiteral("--apply"), QStringLiteral("--strip-vat")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("Снято ставок НДС: 2\n   счёт 1: было «0%»\n   счёт 3: было «%1»\n")
                           .arg(toText(VatRate::Inside20)));
    const AppData after = stored();
    for (const Invoice& invoice : after.invoices) {
        EXPECT_EQ(invoice.vatRate, VatRate::None);
    }
    EXPECT_EQ(after.organizations[0].defaultVatRate, VatRate::None);
}

TEST_F(ImportCommandsTest, ImportOrgSavesOnlyOnSuccess) {
    AppData data = migrated();
    data.invoices = {invoice(QStringLiteral("1"), VatRate::None, 1)};
    store(data);
    // A file of blank lines has nothing to recognise, so the command fails and the stored data
    // must stay equal to what was seeded.
    const Outcome bad = zarnik({QStringLiteral("--import-org"), input(QStringLiteral("bad.txt"), "\n\n")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, QStringLiteral("Не удалось разобрать файл реквизитов\n"));
    EXPECT_EQ(stored(), data);

    const Outcome good = zarnik(
        {QStringLiteral("--import-org"),
         input(QStringLiteral("card.txt"), cp1251(QStringLiteral("ООО «Пример» %1\nИНН: 7701234567\n")))});
    EXPECT_EQ(good.status, 0) << good.err.toStdString();
    EXPECT_EQ(good.out,
              QStringLiteral("Организация: ООО «Пример» %1 (ИНН 7701234567), привязано счетов: 1\n"));
    const AppData after = stored();
    ASSERT_EQ(after.organizations.size(), 1);
    // The imported organisation becomes the default, and the invoice that had none is attached to
    // it, which is the 1 in the report.
    EXPECT_EQ(after.defaultOrganizationId, after.organizations[0].id);
    EXPECT_EQ(after.invoices[0].organizationId, after.organizations[0].id);
}

TEST_F(ImportCommandsTest, DuplicateCopiesTheFirstInvoiceWithTheNumber) {
    AppData data = migrated();
    // Both invoices have number 5 and differ in their lines, 3 against 1, so "строк: 3" in the
    // report proves that the first one was copied.
    data.invoices = {invoice(QStringLiteral("5"), VatRate::None, 3),
                     invoice(QStringLiteral("5"), VatRate::None, 1)};
    store(data);
    const Outcome run = zarnik({QStringLiteral("--duplicate"), QStringLiteral("5")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const AppData after = stored();
    ASSERT_EQ(after.invoices.size(), 3);
    // The copy is appended last. Its new number is taken from the saved data, so the test does not
    // depend on how numbers are chosen.
    EXPECT_EQ(run.out,
              QStringLiteral("5 -> %1 (оригинал на месте: true, строк: 3)\n").arg(after.invoices[2].number));
    EXPECT_EQ(after.invoices[2].status, InvoiceStatus::Draft);

    // Taken after the successful copy, so it shows that an unknown number leaves even that state
    // untouched.
    const QByteArray before = readFile(QStringLiteral("data.json"));
    const Outcome missing = zarnik({QStringLiteral("--duplicate"), QStringLiteral("99")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, QStringLiteral("Счёт 99 не найден\n"));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

TEST_F(ImportCommandsTest, TheFirstApplicableOptionInTableOrderRuns) {
    const QString card = input(QStringLiteral("card.txt"), "ИП Пример\nИНН: 770123456789\n");
    struct Case {
        QStringList args;
        QString out;
    };
    // In the first case --strip-vat comes last on the command line and still wins, so the order of
    // arguments does not decide. In the second, --import-kv7 has no file after it and is passed
    // over, which leaves --import-org to run.
    const Case cases[] = {
        {{QStringLiteral("--duplicate"), QStringLiteral("5"), QStringLiteral("--import-org"), card,
          QStringLiteral("--strip-vat")},
         QStringLiteral("Снято ставок НДС: 0\n")},
        {{QStringLiteral("--import-org"), card, QStringLiteral("--import-kv7")},
         QStringLiteral("Организация: ИП Пример (ИНН 770123456789), привязано счетов: 0\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome run = zarnik(c.args);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
    }
}
