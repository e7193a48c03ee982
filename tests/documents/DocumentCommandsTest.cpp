/*
 * Runs the document commands, --render, --render-torg12, --render-act and --audit-pdf, on prepared
 * data and checks the exit status, both output streams and the text read back from the written
 * PDF. SetUp fills `data` with one buyer and one invoice that carries a delivery note; a test
 * changes that copy, and run() writes it to data.json before it starts the command, so a change
 * has to come before the run that should see it. Written files land in a temporary folder of their
 * own, from which output() reads them back. The last test also calls the renderers directly, to
 * measure how many layouts an invoice costs before it trusts a long audit to overflow their cache.
 */
#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "documents/DocumentSamples.h"
#include "documents/DrawingKit.h"
#include "documents/InvoicePDF.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "documents/Torg12PDF.h"
#include "model/RecordCoding.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

// The last non-empty line; empty when there is none (a run that printed nothing).
QString lastLine(const QString& out) {
    // Output ends in a newline, so a plain split would give an empty last part: "a\nb\n" has to
    // yield "b".
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Holds the data in memory and the folder for results. GoogleTest builds a new fixture for each
// test, so changes to `data` and files written by one test do not reach another.
class DocumentCommandsTest : public TempDataDirTest {
protected:
    AppData data;
    // Kept beside its copy in data.counterparties so that tests can name its id; changing this one
    // after SetUp does not change the stored record.
    Counterparty buyer = DocumentSamples::buyer();

    // The base class goes first, as the data folder has to exist before a test writes into it.
    void SetUp() override {
        TempDataDirTest::SetUp();
        data.organization = DocumentSamples::company();
        // The data is up to date: no one-shot fix-up touches it or reports on stderr.
        data.paymentsMigrationDone = true;
        data.vatMigrationDone = true;
        data.partialPaidMigrationDone = true;
        // A fixed id with hexadecimal letters in it, so that the search by an upper-case id really
        // differs from the stored form.
        buyer.id = QUuid::fromString(QStringLiteral("6f1c2a9e-8d3b-4c5e-9a7f-1b2c3d4e5f60"));
        data.counterparties = {buyer};
        Invoice invoice = DocumentSamples::invoice(3);
        // The act gathers a buyer's documents through this id; without the link the note would not
        // appear in it.
        invoice.counterpartyId = buyer.id;
        invoice.status = InvoiceStatus::Sent;
        Torg12Data torg;
        torg.number = QStringLiteral("Т-42");
        // Noon in Moscow is 09:00 UTC, far enough from midnight that the stored moment falls on 6
        // March in both zones and the act can be expected to print 06.03.2025.
        torg.date = QDateTime(QDate(2025, 3, 6), QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
        invoice.torg12 = torg;
        data.invoices = {invoice};
        // A fatal failure in SetUp keeps the test body from running, so no command starts without
        // a folder to write to.
        ASSERT_TRUE(m_out.isValid());
    }

    // Overwrites the whole file, including whatever an earlier command may have stored there.
    void save() { writeFile(QStringLiteral("data.json"), encodeAppData(data)); }

    // Saves first, so a test may alter `data` between two runs and the second command sees the
    // change. Relative file names in `args` end up in m_out.
    CommandRun run(const QStringList& args) {
        save();
        return runZarnik(args, m_out.path());
    }
    // A heavy run, failed only past `deadline`, naming its work.
    CommandRun run(const QStringList& args, std::chrono::seconds deadline, const QString& work) {
        save();
        return runZarnik(args, m_out.path(), deadline, work);
    }

    QString outPath(const QString& name) const { return m_out.filePath(name); }
    // A missing file and an empty one both give an empty array, so a check for "%PDF" at the start
    // fails for either.
    QByteArray output(const QString& name) const {
        QFile file(outPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Removed with its contents when the fixture is destroyed, so tests need no clean-up of their
    // PDFs.
    QTemporaryDir m_out;
};

TEST_F(DocumentCommandsTest, RenderWritesTheInvoiceWithTheStampOfTheDataFolder) {
    // The picture lies in the data folder and the settings hold its bare name, so the command has
    // to resolve the name against that folder.
    DocumentSamples::solidImage(40, 40, Qt::blue).save(filePath(QStringLiteral("stamp.png")));
    data.settings.stamp.imageFileName = QStringLiteral("stamp.png");
    const CommandRun result = run({"--render", "42", "out.pdf"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "OK: out.pdf\n");
    const QByteArray pdf = output("out.pdf");
    EXPECT_TRUE(readPdf(pdf).allText().contains("Счёт на оплату № 42 от 5 марта 2025"));
    // The stamp is a picture and leaves nothing in the extracted text. The Multiply blend mode in
    // the unpacked streams serves as the sign that it was drawn.
    EXPECT_TRUE(inflatedStreams(pdf).contains("/BM /Multiply"));
}

TEST_F(DocumentCommandsTest, RenderLeavesOutImagesThatAreNoRegularFiles) {
    // Each would keep a reader waiting or filling memory: a FIFO without a writer, a device.
    ASSERT_EQ(::mkfifo(QFile::encodeName(filePath(QStringLiteral("stamp.png"))).constData(), 0600), 0);
    // The second FIFO is reached through a link named signature.png, so looking at the link alone
    // does not reveal it: the check has to follow it to its target.
    ASSERT_EQ(::mkfifo(QFile::encodeName(filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(filePath(QStringLiteral("fifo")), filePath(QStringLiteral("signature.png"))));
    // /dev/zero yields bytes without end, so reading it to the end would never finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), filePath(QStringLiteral("overlay-logo.png"))));
    data.settings.stamp.imageFileName = QStringLiteral("stamp.png");
    data.settings.signature.imageFileName = QStringLiteral("signature.png");
    data.settings.logo.imageFileName = QStringLiteral("overlay-logo.png");
    // The logo has a switch besides its file name; both are set so that the device link is in
    // play.
    data.settings.showLogo = true;
    const CommandRun result = run({"--render", "42", "out.pdf"});
    // An unusable image does not fail the command: the invoice is still written, with its usual
    // text and success line.
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "OK: out.pdf\n");
    EXPECT_TRUE(readPdf(output("out.pdf")).allText().contains("Счёт на оплату № 42 от 5 марта 2025"));
}

TEST_F(DocumentCommandsTest, RenderReplacesAnExistingFileAndReportsFailedWrites) {
    // The old content is a plain word, so the "%PDF" check below tells a replaced file from one
    // left alone or appended to.
    QFile old(outPath("out.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_EQ(run({"--render", "42", "out.pdf"}).status, 0);
    EXPECT_TRUE(output("out.pdf").startsWith("%PDF"));

    // The parent folders do not exist, so the file cannot be created. The failure has to give
    // status 1, leave standard output empty and put a whole line on standard error.
    const CommandRun failed = run({"--render", "42", outPath("missing/dir/out.pdf")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.startsWith("ОШИБКА: ")) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.endsWith("\n"));
}

TEST_F(DocumentCommandsTest, SharedNumberRendersTheFirstStoredInvoice) {
    // The copy is taken before the first invoice is renamed and appended after it, so both carry
    // number 42 but differ in id, line name and position.
    Invoice second = data.invoices[0];
    second.id = QUuid::createUuid();
    second.lines[0].name = QStringLiteral("Второй");
    data.invoices[0].lines[0].name = QStringLiteral("Первый");
    data.invoices.append(second);
    ASSERT_EQ(run({"--render", "42", "out.pdf"}).status, 0);
    const QString text = readPdf(output("out.pdf")).allText();
    EXPECT_TRUE(text.contains("Первый"));
    EXPECT_FALSE(text.contains("Второй"));
}

TEST_F(DocumentCommandsTest, UnknownNumbersAreNotFound) {
    // The number is matched exactly: "42" exists, yet the same digits with a space before or after
    // find nothing.
    for (const char* number : {"999", " 42", "42 "}) {
        SCOPED_TRACE(number);
        const CommandRun result = run({"--render", number, "out.pdf"});
        EXPECT_EQ(result.status, 1);
        // The number comes back as it was typed, spaces included, so " 42" leaves two spaces after
        // the first word.
        EXPECT_EQ(result.err, QStringLiteral("Счёт ") + number + " не найден\n");
        EXPECT_EQ(result.out, "");
    }
    // The three runs share one folder, so a single check after the loop covers them all.
    EXPECT_FALSE(QFile::exists(outPath("out.pdf")));
}

TEST_F(DocumentCommandsTest, LongActFormFindsTheCounterpartyAndParsesIsoDates) {
    // The long form takes name, start, end and file. The lower-case part of the name is enough to
    // find ООО «Ромашка».
    const CommandRun result = run({"--render-act", "ромашка", "2025-03-01", "2025-03-31", "act.pdf"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "OK: act.pdf\n");
    const QString text = readPdf(output("act.pdf")).allText();
    EXPECT_TRUE(text.contains("за период с 01.03.2025 по 31.03.2025"));
    // The act lists the note under its own number and date, with the invoice number in brackets
    // and the invoice total as the amount.
    EXPECT_TRUE(text.contains("ТОРГ-12 № Т-42 (счёт № 42) 06.03.2025 1 688,40"));

    const CommandRun missing = run({"--render-act", "Нет такого", "2025-03-01", "2025-03-31", "act.pdf"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Контрагент «Нет такого» не найден\n");
    // The long form refuses a day-first date, while the short form accepts the very same text as
    // its start.
    const CommandRun badDate = run({"--render-act", "Ромашка", "01.03.2025", "2025-03-31", "act.pdf"});
    EXPECT_EQ(badDate.status, 1);
    EXPECT_EQ(badDate.err, "Даты нужны в виде гггг-мм-дд\n");
}

TEST_F(DocumentCommandsTest, TheActCountsOnlyTheDefaultOrganisationsInvoices) {
    Organization north = DocumentSamples::company();
    north.name = QStringLiteral("ООО «Северный Ветер»");
    Organization south = DocumentSamples::company();
    south.id = QUuid::createUuid();
    south.name = QStringLiteral("ООО «Южный»");
    data.organizations = {north, south};
    // The act is drawn up for this organisation, whose name is then expected in the heading.
    data.defaultOrganizationId = north.id;
    Invoice own = data.invoices[0]; // total 1 688,40
    own.organizationId = north.id;
    // Copying an invoice copies its note as well, so giving the copy another note number leaves
    // the first one at Т-42.
    Invoice theirs = own;
    theirs.id = QUuid::createUuid();
    theirs.number = QStringLiteral("77");
    theirs.organizationId = south.id;
    theirs.torg12->number = QStringLiteral("Т-77");
    Invoice unassigned = own;
    unassigned.id = QUuid::createUuid();
    unassigned.number = QStringLiteral("78");
    // An invoice without an organisation counts as the default one's, so its note Т-78 is expected
    // in the act.
    unassigned.organizationId.reset();
    unassigned.torg12->number = QStringLiteral("Т-78");
    data.invoices = {own, theirs, unassigned};

    const CommandRun result = run({"--render-act", "ромашка", "2025-03-01", "2025-03-31", "act.pdf"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QString text = readPdf(output("act.pdf")).allText();
    EXPECT_TRUE(text.contains("между ООО «Северный Ветер»")) << text.toStdString();
    EXPECT_TRUE(text.contains("ТОРГ-12 № Т-42 (счёт № 42) 06.03.2025 1 688,40")) << text.toStdString();
    EXPECT_TRUE(text.contains("ТОРГ-12 № Т-78 (счёт № 78) 06.03.2025 1 688,40")) << text.toStdString();
    EXPECT_FALSE(text.contains("Т-77")) << text.toStdString();
    // Two notes of 1 688,40 make 3 376,80. Had the other organisation's invoice slipped in, the
    // debt would be 5 065,20.
    EXPECT_TRUE(text.contains("задолженность со стороны покупателя ООО «Ромашка»: 3 376,80"))
        << text.toStdString();
}

TEST_F(DocumentCommandsTest, ShortActFormFindsByIdInAnyCaseAndDefaultsTheStart) {
    // The period as of the day the command ran: midnight may pass meanwhile.
    const auto periodOfToday = [](const QDate& before, const QString& text,
                                  const std::optional<QString>& start) {
        for (QDate today = before; today <= QDate::currentDate(); today = today.addDays(1)) {
            const QString from = start.value_or(today.addDays(-180).toString("dd.MM.yyyy"));
            if (text.contains("за период с " + from + " по " + today.toString("dd.MM.yyyy"))) {
                return true;
            }
        }
        return false;
    };
    const QString id = buyer.id.toString(QUuid::WithoutBraces).toUpper();
    // Taken before the first run, so the days tried include the one the command saw. The second
    // run reuses it, which merely adds earlier days if midnight has passed.
    const QDate before = QDate::currentDate();
    const CommandRun result = run({"--render-act", id, "act.pdf", "01.03.2025"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "OK: act.pdf\n");
    EXPECT_TRUE(periodOfToday(before, readPdf(output("act.pdf")).allText(), QStringLiteral("01.03.2025")));

    // A start that cannot be parsed is no error in the short form: it is treated as left out, and
    // the period begins 180 days back.
    const CommandRun unparsable = run({"--render-act", "ооо «ромашка»", "act2.pdf", "не дата"});
    EXPECT_EQ(unparsable.status, 0);
    EXPECT_TRUE(periodOfToday(before, readPdf(output("act2.pdf")).allText(), std::nullopt));

    const CommandRun missing = run({"--render-act", "Нет такого", "act.pdf"});
    EXPECT_EQ(missing.status, 1);
    // The short form names the counterparty without quotation marks, unlike the long form; the two
    // messages are not interchangeable.
    EXPECT_EQ(missing.err, "Контрагент Нет такого не найден\n");
}

TEST_F(DocumentCommandsTest, AuditReportsAndSetsTheStatus) {
    // With both commands given the audit wins: it reports on the invoices and out.pdf is not
    // created.
    const CommandRun ok = run({"--audit-pdf", "--render", "42", "out.pdf"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "OK: все ячейки в границах колонок (1 счетов)\n");
    EXPECT_FALSE(QFile::exists(outPath("out.pdf")));

    // A unit of 120 wide letters cannot fit its column, which gives the audit something to report.
    data.invoices[0].lines[0].unit = QString(120, QChar(0x0416));
    const CommandRun broken = run({"--audit-pdf"});
    EXPECT_EQ(broken.status, 1);
    // A problem line starts with the invoice number and the offending text; the count of problems
    // closes the report.
    EXPECT_TRUE(broken.out.startsWith("№42: «ЖЖЖ")) << broken.out.toStdString();
    EXPECT_TRUE(lastLine(broken.out).startsWith("Проблем: ")) << broken.out.toStdString();

    // No invoices is a success that counts zero, not an error.
    data.invoices.clear();
    EXPECT_EQ(run({"--audit-pdf"}).out, "OK: все ячейки в границах колонок (0 счетов)\n");
}

// Each text the paper shows cut is told on standard error as a window tells it, a line for each field,
// once the file is written; the success line and the status stay those of any render, and a document
// that cuts nothing says nothing more.
TEST_F(DocumentCommandsTest, RenderCommandsTellEachCutTextOnStandardError) {
    // Builds one expected line with its newline, so that the notices of several fields can simply
    // be joined.
    const auto notice = [](const QString& field) {
        return QStringLiteral("Текст поля «") + field +
               QStringLiteral("» не поместился: на бумаге он сокращён («…»).\n");
    };
    // 302 digits. The case has to pass this same text as its argument, since the invoice is looked
    // up by its changed number.
    const QString longNumber = QStringLiteral("42") + QStringLiteral("1234567890").repeated(30);
    // The name still begins with ООО «Ромашка», so the search for "ромашка" finds the buyer
    // although the name runs to more than 3000 characters.
    const QString longName =
        QStringLiteral("ООО «Ромашка» ") + QStringLiteral("и партнёры по оптовой торговле ").repeated(100);
    // `change` alters a fresh copy of the fixture's data, `args` is the command to run, and `err`
    // is the whole of standard error, empty where nothing is cut.
    const struct Case {
        const char* name;
        std::function<void(AppData&)> change;
        QStringList args;
        QString err;
    } cases[] = {
        {"an invoice of a long number",
         [&](AppData& d) { d.invoices[0].number = longNumber; },
         {"--render", longNumber, "out.pdf"},
         notice(QStringLiteral("Номер счёта"))},
        {"an invoice that fits", [](AppData&) {}, {"--render", "42", "out.pdf"}, QString()},
        {"a note of two long units",
         [](AppData& d) {
             d.invoices[0].lines[0].unit = QString(120, QChar(0x0416));
             d.invoices[0].lines[2].unit = QString(120, QChar(0x0416));
         },
         {"--render-torg12", "42", "out.pdf"},
         notice(QStringLiteral("Единица измерения, строка 1")) +
             notice(QStringLiteral("Единица измерения, строка 3"))},
        {"a note that fits", [](AppData&) {}, {"--render-torg12", "42", "out.pdf"}, QString()},
        {"an act of a long name, long form",
         [&](AppData& d) { d.counterparties[0].name = longName; },
         {"--render-act", "ромашка", "2025-03-01", "2025-03-31", "out.pdf"},
         notice(QStringLiteral("Контрагент"))},
        {"an act of a long name, short form",
         [&](AppData& d) { d.counterparties[0].name = longName; },
         {"--render-act", "ромашка", "out.pdf", "01.03.2025"},
         notice(QStringLiteral("Контрагент"))},
        {"an act of a long organisation name, cut in the heading and among the parties",
         [&](AppData& d) { d.organization.name = longName; },
         {"--render-act", "ромашка", "out.pdf"},
         notice(QStringLiteral("Организация"))},
        {"an act that fits", [](AppData&) {}, {"--render-act", "ромашка", "out.pdf"}, QString()},
    };
    const AppData original = data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the change of the previous case; otherwise its long text would add notices to
        // this one.
        data = original;
        c.change(data);
        // The cases share one file name, so without this a file left by the previous case could
        // satisfy the "%PDF" check.
        QFile::remove(outPath("out.pdf"));
        const CommandRun result = run(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "OK: out.pdf\n");
        // Compared whole, so a repeated notice fails too: the organisation name is cut in two
        // places of the act but told once.
        EXPECT_EQ(result.err, c.err);
        EXPECT_TRUE(output("out.pdf").startsWith("%PDF"));
    }
    // A file that cannot be written is the only thing said.
    data = original;
    // The long number would give a notice if the file were written, so its absence below shows
    // that a failed write keeps the notices back.
    data.invoices[0].number = longNumber;
    const CommandRun failed = run({"--render", longNumber, outPath("missing/dir/out.pdf")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.startsWith("ОШИБКА: ")) << failed.err.toStdString();
    EXPECT_FALSE(failed.err.contains(QStringLiteral("не поместился"))) << failed.err.toStdString();
}

// Every counterparty's long requisites and every line's name are new texts to lay out, so the audit of
// many runs through the renderer's layout cache and past its limit (twice; a sanitized build audits
// fewer, still past it once). The run is given far more time than it takes on a quiet machine.
TEST_F(DocumentCommandsTest, AuditOfManyCounterpartiesWithLongRequisitesRunsThrough) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kCount = 80;
    constexpr quint64 kTimesPastTheLimit = 1;
#else
    constexpr int kCount = 150;
    constexpr quint64 kTimesPastTheLimit = 2;
#endif
    // Copied before the list is cleared, as the invoices built below are made from it.
    Invoice sample = data.invoices.first();
    sample.lines = DocumentSamples::invoice(30).lines;
    data.invoices.clear();
    data.counterparties.clear();
    for (int i = 0; i < kCount; ++i) {
        Counterparty cp = DocumentSamples::longBuyer();
        cp.id = newRecordId();
        cp.name = QStringLiteral("Общество с ограниченной ответственностью «Торговый дом «Северо-Запад» — "
                                 "оптовая торговля строительными материалами», филиал № %1")
                      .arg(i + 1);
        // Padded to eight digits after the 78, so i = 7 gives 7800000007 and the texts stay both
        // distinct and ten digits long.
        cp.inn = QStringLiteral("78%1").arg(i, 8, 10, QChar(u'0'));
        // The index at the front makes each address a new text; the house and room numbers repeat.
        // For i = 95 they are 196095, 6 and 11.
        cp.address =
            QStringLiteral("%1, г. Санкт-Петербург, вн. тер. г. муниципальный округ Московская застава, "
                           "ул. Заставская, д. %2, литера Б, пом. %3-Н, бизнес-центр «Заставский», "
                           "этаж 3, офис 301, вход со стороны двора, тел. +7 812 300-00-00")
                .arg(196000 + i)
                .arg(i % 90 + 1)
                .arg(i % 17 + 1);
        cp.phone = QStringLiteral("+7 812 %1").arg(3000000 + i);
        data.counterparties.append(cp);
        // A fresh copy each time round, so the batch suffix is added once to a line name instead
        // of piling up.
        Invoice invoice = sample;
        invoice.id = newRecordId();
        invoice.number = QString::number(1000 + i);
        invoice.counterpartyId = cp.id;
        for (InvoiceLine& line : invoice.lines)
            line.name += QStringLiteral(", партия %1").arg(i + 1);
        data.invoices.append(invoice);
    }
    // The texts one more invoice and its note lay out anew, after the first pair: every further pair
    // lays out as many.
    quint64 eachPair = 0;
    // The thread writes `eachPair` by reference, and join() ends it before the value is read, so
    // no lock is needed.
    std::thread([&] {
        const auto renderPair = [&](int i) {
            const Invoice& invoice = data.invoices[i];
            InvoicePDF::render(invoice, data.organization, data.settings, data.counterparties[i]);
            Torg12PDF::render(invoice, data.organization, data.counterparties[i], data.settings,
                              std::nullopt);
        };
        // The first pair also lays out the texts shared by all invoices. Rendering it before the
        // counter is read keeps those out of the cost of a further pair.
        renderPair(0);
        const quint64 before = InvoicePDF::layoutsMade();
        renderPair(1);
        eachPair = InvoicePDF::layoutsMade() - before;
    }).join();
    // Checked before the long run, since an audit that stays under the limit would pass without
    // showing anything about eviction. The first invoice is left out of the count: 149 further
    // pairs have to exceed the limit twice over, or 79 once in a sanitized build.
    ASSERT_GT(eachPair * (kCount - 1), kTimesPastTheLimit * InvoicePDF::kLayoutCacheLimit)
        << eachPair << " layouts an invoice";
    // Freed memory is scrubbed (by the sanitizer's allocator too), so a layout read after the cache
    // let it go is garbage to the renderer. The run allocates a great deal: sanitized, it keeps short
    // allocation stacks to end in time, and leaves leaks to the other runs (short stacks do not reach
    // the libraries the suppressions name).
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    // Makes glibc fill freed blocks with a pattern derived from this value; the sanitizer options
    // below use the same byte.
    qputenv("MALLOC_PERTURB_", "165");
    // Sends GLib's slice allocations through malloc, where the filling of freed memory reaches
    // them, instead of a pool that reuses blocks unfilled.
    qputenv("G_SLICE", "always-malloc");
    if (!sanitizer.isEmpty())
        qputenv("ASAN_OPTIONS", sanitizer + ":max_free_fill_size=1048576:free_fill_byte=165"
                                            ":fast_unwind_on_malloc=1:malloc_context_size=8:detect_leaks=0");
    const CommandRun audit = run({"--audit-pdf"}, std::chrono::minutes(20),
                                 QStringLiteral("the audit of %1 invoices and their notes").arg(kCount));
    // Undone right after the run and before the results are checked, so the settings do not carry
    // over into tests that follow in this process.
    qunsetenv("MALLOC_PERTURB_");
    qunsetenv("G_SLICE");
    if (!sanitizer.isEmpty())
        qputenv("ASAN_OPTIONS", sanitizer);
    EXPECT_EQ(audit.status, 0) << audit.err.toStdString();
    // The count in the report shows that the audit went through all the invoices and did not stop
    // early.
    EXPECT_EQ(audit.out, QStringLiteral("OK: все ячейки в границах колонок (%1 счетов)\n").arg(kCount));
}

} // namespace
