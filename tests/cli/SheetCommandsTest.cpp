/*
 * Runs --render-torg12 and --xlsx against a stored data file and checks the exit status, the
 * messages and the files produced. SetUp stores two invoices: 42 with a counterparty and TORG-12
 * data of its own, and 43, which is given neither. The tests pass mostly relative file names, find
 * the results in m_out and read them back as PDF words or workbook JSON. Where the data file
 * matters, expectDataUnchanged compares it with the bytes kept by SetUp.
 */
#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "documents/DocumentSamples.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "documents/XlsxReadBack.h"
#include "model/RecordCoding.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class SheetCommandsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_out.isValid());
        AppData data;
        data.organization = DocumentSamples::company();
        data.counterparties = {DocumentSamples::buyer()};
        Invoice withNote = DocumentSamples::invoice(2);
        withNote.counterpartyId = data.counterparties.first().id;
        Torg12Data torg;
        torg.number = QStringLiteral("Т-42");
        // Noon in Moscow is 09:00 UTC, far enough from midnight that the date stays 6 March after
        // the conversion. It differs from the invoice's 5 March on purpose: the tests tell by the
        // date which source was used.
        torg.date = QDateTime(QDate(2025, 3, 6), QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
        withNote.torg12 = torg;
        Invoice without = DocumentSamples::invoice(1);
        without.number = QStringLiteral("43");
        data.invoices = {withNote, without};
        // Fix-ups done already: loading changes nothing.
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
        m_dataBefore = readFile(QStringLiteral("data.json"));
    }

    CommandRun run(const QStringList& args) const { return runZarnik(args, m_out.path()); }
    QString outPath(const QString& name) const { return m_out.filePath(name); }
    // A file that is missing or cannot be opened gives empty bytes, so the caller's checks on the
    // content fail instead of the helper.
    QByteArray output(const QString& name) const {
        QFile file(outPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void expectDataUnchanged() { EXPECT_EQ(readFile(QStringLiteral("data.json")), m_dataBefore); }

    QTemporaryDir m_out;
    QByteArray m_dataBefore;
};

} // namespace

TEST_F(SheetCommandsTest, RenderTorg12FromTheInvoiceAlone) {
    const CommandRun result =
        run({QStringLiteral("--render-torg12"), QStringLiteral("42"), QStringLiteral("note.pdf")});
    EXPECT_EQ(result.status, 0);
    // The name is echoed as it was typed, while --xlsx reports the full path.
    EXPECT_EQ(result.out, QStringLiteral("OK: note.pdf\n"));
    EXPECT_EQ(result.err, QString());
    const QByteArray pdf = output(QStringLiteral("note.pdf"));
    // Comparing the whole list also fixes the page count: one page, A4 on its side, in points.
    EXPECT_EQ(mediaBoxes(pdf), QStringList{QStringLiteral("/MediaBox [ 0 0 841.89 595.28 ]")});
    const PdfReadBack text = readPdf(pdf);
    // The stored TORG-12 data is not used: the invoice's own number and date.
    EXPECT_TRUE(text.find(QStringLiteral("Т-42")).isEmpty());
    EXPECT_FALSE(text.find(QStringLiteral("5.03.2025")).isEmpty());
    EXPECT_EQ(text.find(QStringLiteral("ООО")).size(), 4) << "shipper, consignee, supplier and payer";
    expectDataUnchanged();
}

TEST_F(SheetCommandsTest, RenderTorg12WithoutCounterpartyAndFailures) {
    const CommandRun none =
        run({QStringLiteral("--render-torg12"), QStringLiteral("43"), QStringLiteral("n.pdf")});
    EXPECT_EQ(none.status, 0);
    // Of the four parties on the note, the consignee and the payer are the buyer. Without a
    // counterparty each of these two is a line of twenty underscores to be filled in by hand, and
    // the command still succeeds.
    EXPECT_EQ(readPdf(output(QStringLiteral("n.pdf"))).find(QString(20, u'_')).size(), 2);

    struct Case {
        const char* number;
        QString out;
        QString err;
    };
    const QString missingFolder = outPath(QStringLiteral("нет/n.pdf"));
    // The number is matched exactly: " 42" with a leading space is not found, and the message
    // repeats it with the space. The last case finds its invoice but names a folder that does not
    // exist. The expected texts are prefixes, so the end of the write error is left open.
    const Case cases[] = {
        {"99", QStringLiteral("x.pdf"), QStringLiteral("Счёт 99 не найден\n")},
        {" 42", QStringLiteral("x.pdf"), QStringLiteral("Счёт  42 не найден\n")},
        {"42", missingFolder, QStringLiteral("ОШИБКА: не удалось записать файл «") + missingFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const CommandRun result =
            run({QStringLiteral("--render-torg12"), QString::fromUtf8(c.number), c.out});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, QString());
        EXPECT_TRUE(result.err.startsWith(c.err)) << result.err.toStdString();
        EXPECT_TRUE(result.err.endsWith(u'\n'));
        EXPECT_FALSE(QFile::exists(outPath(QStringLiteral("x.pdf"))));
    }
}

TEST_F(SheetCommandsTest, XlsxOfWaybillsAndInvoices) {
    // Five arguments give two sheets: 77 matches no invoice and is passed over, the second 42 adds
    // nothing, and "--all" is taken as one more number that matches none.
    const CommandRun waybills = run({QStringLiteral("--xlsx"), QStringLiteral("waybill"),
                                     QStringLiteral("w.xlsx"), QStringLiteral("43"), QStringLiteral("42"),
                                     QStringLiteral("77"), QStringLiteral("42"), QStringLiteral("--all")});
    EXPECT_EQ(waybills.status, 0);
    EXPECT_EQ(waybills.out,
              QStringLiteral("OK: ") + outPath(QStringLiteral("w.xlsx")) + QStringLiteral(" листов=2\n"));
    EXPECT_EQ(waybills.err, QString());
    const QJsonArray book = readWorkbook(outPath(QStringLiteral("w.xlsx")));
    ASSERT_EQ(book.size(), 2);
    // The sheets follow the stored order, 42 before 43, not the order of the arguments. Unlike
    // --render-torg12, the workbook uses the stored TORG-12 number and date; 43 has none and falls
    // back to the invoice's own.
    EXPECT_EQ(book[0].toObject()["name"].toString(), QStringLiteral("ТОРГ-12 Т-42 06.03.2025"));
    EXPECT_EQ(book[1].toObject()["name"].toString(), QStringLiteral("ТОРГ-12 43 05.03.2025"));

    // Only the exact word "waybill" selects waybills. Another case, a plural or any of the other
    // words here gives invoice sheets, without an error. Each round writes over the same i.xlsx.
    for (const char* kind : {"Waybill", "waybills", "invoice"}) {
        SCOPED_TRACE(kind);
        const CommandRun invoices = run({QStringLiteral("--xlsx"), QString::fromUtf8(kind),
                                         QStringLiteral("i.xlsx"), QStringLiteral("42")});
        EXPECT_EQ(invoices.status, 0);
        EXPECT_TRUE(invoices.out.endsWith(QStringLiteral("i.xlsx листов=1\n"))) << invoices.out.toStdString();
        EXPECT_EQ(readWorkbook(outPath(QStringLiteral("i.xlsx")))[0].toObject()["name"].toString(),
                  QStringLiteral("Счёт 42 05.03.2025"));
    }
    expectDataUnchanged();
}

TEST_F(SheetCommandsTest, XlsxFailures) {
    // An unknown number is skipped silently beside known ones, but when nothing at all is found
    // the command fails and creates no file.
    const CommandRun none = run({QStringLiteral("--xlsx"), QStringLiteral("invoice"),
                                 QStringLiteral("i.xlsx"), QStringLiteral("77")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, QStringLiteral("Счета не найдены\n"));
    EXPECT_FALSE(QFile::exists(outPath(QStringLiteral("i.xlsx"))));

    const QString missingFolder = outPath(QStringLiteral("нет/i.xlsx"));
    const CommandRun unwritable =
        run({QStringLiteral("--xlsx"), QStringLiteral("invoice"), missingFolder, QStringLiteral("42")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, QString());
    // The comparison is case-sensitive, and this message has a capital «Не» where the one of
    // --render-torg12 has a small letter.
    EXPECT_TRUE(
        unwritable.err.startsWith(QStringLiteral("ОШИБКА: Не удалось записать файл «") + missingFolder))
        << unwritable.err.toStdString();
}

TEST_F(SheetCommandsTest, TheNoteIsChosenBeforeTheWorkbookAndPassedOverWithoutItsValues) {
    // Both commands have all their values here. The note wins although --xlsx stands first, and
    // the workbook is not written at all.
    const CommandRun both = run(
        {QStringLiteral("--xlsx"), QStringLiteral("invoice"), QStringLiteral("b.xlsx"), QStringLiteral("42"),
         QStringLiteral("--render-torg12"), QStringLiteral("42"), QStringLiteral("b.pdf")});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, QStringLiteral("OK: b.pdf\n"));
    EXPECT_FALSE(QFile::exists(outPath(QStringLiteral("b.xlsx"))));

    // One value is too few for the note: the workbook runs, taking every later argument as a number.
    const CommandRun workbook =
        run({QStringLiteral("--xlsx"), QStringLiteral("invoice"), QStringLiteral("c.xlsx"),
             QStringLiteral("42"), QStringLiteral("--render-torg12"), QStringLiteral("42")});
    EXPECT_EQ(workbook.status, 0);
    // The three later arguments are 42, "--render-torg12" and 42 again: one invoice found, one
    // text that matches nothing and one repeat, hence a single sheet.
    EXPECT_EQ(workbook.out,
              QStringLiteral("OK: ") + outPath(QStringLiteral("c.xlsx")) + QStringLiteral(" листов=1\n"));
}
