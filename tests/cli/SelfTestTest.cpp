#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "documents/DocumentSamples.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"
#include "model/RecordCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kRoubleAmounts{
    QStringLiteral("Один рубль 00 копеек"),
    QStringLiteral("Два рубля 50 копеек"),
    QStringLiteral("Двадцать один рубль 00 копеек"),
    QStringLiteral("Сто один рубль 00 копеек"),
    QStringLiteral("Одна тысяча рублей 00 копеек"),
    QStringLiteral("Пятнадцать тысяч рублей 00 копеек"),
    QStringLiteral("Двадцать одна тысяча рублей 00 копеек"),
    QStringLiteral("Сто двадцать три тысячи четыреста пятьдесят шесть рублей 78 копеек"),
};

class SelfTestTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test starts without an
        // output folder.
        ASSERT_TRUE(m_out.isValid());
    }

    // The data is taken by value, so setting the three flags leaves the caller's copy alone. With
    // the fix-ups marked as done, loading has no reason to rewrite the file, and a byte comparison
    // afterwards is fair.
    void saveData(AppData data) {
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
        m_dataBefore = readFile(QStringLiteral("data.json"));
    }

    CommandRun run(const QStringList& args) const { return runZarnik(args, m_out.path()); }
    QString outPath(const QString& name) const { return m_out.filePath(name); }

    // The report line of one document, checked against the file it names.
    void expectDocumentLine(const QString& line, const QString& label, const QString& path) const {
        // Matches a line such as "act pdf: 20480 bytes -> /tmp/x/selftest_act.pdf", capturing
        // label, size and path.
        static const QRegularExpression pattern(QStringLiteral("^(\\w+) pdf: (\\d+) bytes -> (.+)$"));
        const QRegularExpressionMatch match = pattern.match(line);
        // ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(1), label);
        EXPECT_EQ(match.captured(3), path);
        EXPECT_EQ(match.captured(2).toLongLong(), QFileInfo(path).size());
        // A missing file has size 0 for QFileInfo, so equal sizes alone would not show that a
        // document was written.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }

    QTemporaryDir m_out;
    QByteArray m_dataBefore;
};

} // namespace

TEST_F(SelfTestTest, RendersTheFixtureDocumentsAndLeavesTheDataFile) {
    AppData data;
    data.organization = DocumentSamples::company();
    data.organizations = {data.organization};
    saveData(data); // no counterparties: the sample one lives in memory only

    const QString main = outPath(QStringLiteral("invoice.pdf"));
    const CommandRun result = run({QStringLiteral("--selftest"), main});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, QString());
    QStringList lines = result.err.split(u'\n');
    // Twelve lines that each end in a newline split into thirteen pieces, the last one empty. The
    // size must be asserted before the indexing below.
    ASSERT_EQ(lines.size(), 13) << result.err.toStdString();
    EXPECT_EQ(lines.takeLast(), QString());
    expectDocumentLine(lines[0], QStringLiteral("invoice"), main);
    expectDocumentLine(lines[1], QStringLiteral("act"), outPath(QStringLiteral("selftest_act.pdf")));
    EXPECT_EQ(lines.mid(2, 8), kRoubleAmounts);
    expectDocumentLine(lines[10], QStringLiteral("overlay"), outPath(QStringLiteral("selftest_overlay.pdf")));
    expectDocumentLine(lines[11], QStringLiteral("many"), outPath(QStringLiteral("selftest_many.pdf")));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), m_dataBefore);

    QFile invoice(main);
    ASSERT_TRUE(invoice.open(QIODevice::ReadOnly));
    const QString first = readPdf(invoice.readAll()).allText();
    for (const char* expected : {"000042-000042", "ООО «Тест»", "7712345678", "Очень длинная позиция"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected)));
    }
    QFile many(outPath(QStringLiteral("selftest_many.pdf")));
    ASSERT_TRUE(many.open(QIODevice::ReadOnly));
    const PdfReadBack manyPdf = readPdf(many.readAll());
    EXPECT_GE(manyPdf.pageCount(), 2);
    EXPECT_TRUE(manyPdf.allText().contains(QStringLiteral("Позиция 35")));
    EXPECT_TRUE(manyPdf.allText().contains(QStringLiteral("MANY")));
}

TEST_F(SelfTestTest, RunsFirstWhateverElseIsAsked) {
    AppData data;
    data.organization = DocumentSamples::company();
    data.settings.currency = Currency::Kzt;
    saveData(data);
    // The --xlsx request is complete by itself, so only the precedence of --selftest keeps x.xlsx
    // from being written.
    const CommandRun result =
        run({QStringLiteral("--xlsx"), QStringLiteral("invoice"), QStringLiteral("x.xlsx"),
             QStringLiteral("1"), QStringLiteral("--selftest"), outPath(QStringLiteral("a.pdf"))});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(QFile::exists(outPath(QStringLiteral("x.xlsx"))));
    const QStringList lines = result.err.split(u'\n');
    ASSERT_GE(lines.size(), 10);
    // The currency comes from the stored settings, so the same amounts, 1 and 2.50, are now
    // spelled in tenge.
    EXPECT_EQ(lines[2], QStringLiteral("Один тенге 00 тиын"));
    EXPECT_EQ(lines[3], QStringLiteral("Два тенге 50 тиын"));
    EXPECT_EQ(readFile(QStringLiteral("data.json")), m_dataBefore);
}

TEST_F(SelfTestTest, AnOutputThatCannotBeWrittenFailsTheRun) {
    saveData(AppData{});
    // The folder is never created, so every document fails to open for writing, whatever rights
    // the test runs with.
    const QString folder = outPath(QStringLiteral("нет"));
    const CommandRun result = run({QStringLiteral("--selftest"), folder + QStringLiteral("/invoice.pdf")});
    EXPECT_EQ(result.status, 1);
    QStringList lines = result.err.split(u'\n');
    EXPECT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), 12) << result.err.toStdString();
    // These are the four document lines. One failure does not stop the rest: the amounts between
    // them are still printed, and only the exit status tells of the failure.
    for (int i : {0, 1, 10, 11}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("ОШИБКА: не удалось записать файл «") + folder + u'/'))
            << lines[i].toStdString();
        EXPECT_FALSE(lines[i].contains(QStringLiteral(" bytes -> ")));
    }
    EXPECT_EQ(lines.mid(2, 8), kRoubleAmounts);
    EXPECT_FALSE(QFile::exists(folder));
}
