// Print jobs: the title as a real CUPS server lists it, the size of the images a printer may get.

#include "kit/PDFPrintJob.h"

#include "CupsRelay.h"
#include "TestCupsd.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cups/cups.h>
#include <signal.h>

#include <gtest/gtest.h>

namespace {

QByteArray onePagePdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("стр 1"));
    painter.end();
    return buffer.data();
}

// Over 255 bytes the title is cut between characters (a name cut inside one is listed as
// "Untitled"); control characters never reach the queue.
TEST(PrintJobTitle, ReachesCupsReadable) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    const struct {
        const char* name;
        QString title;
        QString listed;
    } cases[] = {
        // Two bytes a letter: 255 bytes would end inside the 128th.
        {"a long Cyrillic title", QString(200, u'ж'), QString(127, u'ж')},
        {"a long title of one-byte letters", QString(300, u'a'), QString(255, u'a')},
        {"one byte too long", QString(256, u'b'), QString(255, u'b')},
        {"as long as may be", QString(255, u'c'), QString(255, u'c')},
        {"control characters", QStringLiteral("Счёт\x01 7\x1B — ООО\x7F «Ромашка»\x1F"),
         QStringLiteral("Счёт 7 — ООО «Ромашка»")},
    };
    const QByteArray pdf = onePagePdf();
    int printed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFPrintJob job(pdf, c.title);
        QPrinter printer;
        printer.setPrinterName(QStringLiteral("Office"));
        ASSERT_EQ(job.print(printer), std::nullopt);
        ++printed;
        ASSERT_TRUE(cups.waitForEndedJobs(QStringLiteral("Office"), printed)) << cups.log().toStdString();
        EXPECT_EQ(cups.jobs(QStringLiteral("Office")).value(printed - 1).value(QStringLiteral("job-name")),
                  c.listed);
    }
}

// A print that worked carries a notice only when the printer is stopped and holds the job; a job the
// stopped printer refuses is a failure without one, and the notice of one print does not stay for
// the next.
TEST(PDFPrintJob, AStoppedPrinterHoldsTheJobWithANotice) {
    TestCupsd cups;
    const std::optional<QString> failure =
        cups.start({{QStringLiteral("Paused"), TestCupsd::Driver::PassThrough, true, true},
                    {QStringLiteral("Closed"), TestCupsd::Driver::PassThrough, false, true},
                    {QStringLiteral("Office"), TestCupsd::Driver::PassThrough, true, false}});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    PDFPrintJob job(onePagePdf(), QStringLiteral("Счёт"));
    const struct {
        const char* queue;
        bool printed;
        std::optional<QString> notice;
    } cases[] = {
        {"Paused", true, QStringLiteral("Принтер «Paused» остановлен: задание ждёт в очереди")},
        {"Closed", false, std::nullopt},
        {"Office", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        QPrinter printer;
        printer.setPrinterName(QString::fromLatin1(c.queue));
        EXPECT_EQ(!job.print(printer), c.printed);
        EXPECT_EQ(job.notice(), c.notice);
        EXPECT_EQ(cups.jobs(QString::fromLatin1(c.queue)).size(), c.printed ? 1 : 0)
            << cups.log().toStdString();
    }
}

// A queue deleted, or the server stopped, at any step of sending a job: the job asked for, the
// document announced, its bytes under way. Each is said as a printer no longer there.
TEST(PDFPrintJob, AQueueOrServerGoneWhileTheJobIsSentIsAPrinterNotFound) {
    const struct {
        const char* step;
        QByteArray marker; // what the client sends at that step
    } steps[] = {
        {"the job asked for", "job-name"},
        {"the document announced", "last-document"},
        {"the document's bytes", "%PDF-"},
    };
    const QByteArray pdf = onePagePdf();
    const auto print = [&](const CupsRelay& relay, const QString& queue) {
        cupsSetServer(relay.address().toUtf8().constData());
        PDFPrintJob job(pdf, QStringLiteral("Счёт"));
        QPrinter printer;
        printer.setPrinterName(queue);
        const QString said = job.print(printer).value_or(QStringLiteral("<printed>"));
        // CUPS's words may follow on a line of their own, never its word for a success.
        EXPECT_FALSE(said.contains(QStringLiteral("successful-ok"))) << said.toStdString();
        return said.section(u'\n', 0, 0);
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        {
            SCOPED_TRACE("the queue deleted");
            TestCupsd cups;
            const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
            ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
            bool removed = false;
            const CupsRelay relay(
                cups.port(), step.marker, [&] { removed = cups.remove(QStringLiteral("Office")); },
                CupsRelay::Then::Relay);
            ASSERT_FALSE(relay.address().isEmpty());
            EXPECT_EQ(print(relay, QStringLiteral("Office")), QStringLiteral("Принтер «Office» не найден."))
                << cups.log().toStdString();
            EXPECT_TRUE(relay.acted());
            EXPECT_TRUE(removed) << cups.log().toStdString();
        }
        {
            SCOPED_TRACE("the server stopped");
            TestCupsd cups;
            const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
            ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
            const qint64 server = cups.processId();
            const int port = cups.port();
            bool stopped = false;
            const CupsRelay relay(
                port, step.marker,
                [&] { stopped = ::kill(pid_t(server), SIGTERM) == 0 && portClosed(port, 30000); },
                CupsRelay::Then::Refuse);
            ASSERT_FALSE(relay.address().isEmpty());
            EXPECT_EQ(print(relay, QStringLiteral("Office")), QStringLiteral("Принтер «Office» не найден."));
            EXPECT_TRUE(relay.acted());
            EXPECT_TRUE(stopped);
        }
    }
}

// A queue deleted once the server has taken the whole document, before it answers: the job went
// into no queue, and is said as a printer not found.
TEST(PDFPrintJob, AQueueDeletedAsTheDocumentIsTakenIsAPrinterNotFound) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    bool removed = false;
    const CupsRelay relay(
        cups.port(), "%PDF-", [&] { removed = cups.remove(QStringLiteral("Office")); },
        CupsRelay::Then::Relay, CupsRelay::At::Answer);
    ASSERT_FALSE(relay.address().isEmpty());
    cupsSetServer(relay.address().toUtf8().constData());
    PDFPrintJob job(onePagePdf(), QStringLiteral("Счёт"));
    QPrinter printer;
    printer.setPrinterName(QStringLiteral("Office"));
    EXPECT_EQ(job.print(printer).value_or(QStringLiteral("<printed>")).section(u'\n', 0, 0),
              QStringLiteral("Принтер «Office» не найден."));
    EXPECT_TRUE(relay.acted());
    EXPECT_TRUE(removed) << cups.log().toStdString();
}

// A connection that ends before the server answers the document is a job not taken, though the
// server and its queue are still there.
TEST(PDFPrintJob, AJobWhoseConnectionEndsUnansweredIsNotPrinted) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    const CupsRelay relay(
        cups.port(), "%PDF-", [] {}, CupsRelay::Then::Cut);
    ASSERT_FALSE(relay.address().isEmpty());
    cupsSetServer(relay.address().toUtf8().constData());
    PDFPrintJob job(onePagePdf(), QStringLiteral("Счёт"));
    QPrinter printer;
    printer.setPrinterName(QStringLiteral("Office"));
    EXPECT_EQ(job.print(printer), QStringLiteral("Принтер «Office» не принял задание."));
    EXPECT_TRUE(relay.acted());
    // The job asked for is cancelled, not left waiting for its document.
    cupsSetServer(cups.address().toUtf8().constData());
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Office"));
    ASSERT_EQ(jobs.size(), 1) << cups.log().toStdString();
    EXPECT_EQ(jobs[0].value(QStringLiteral("job-state")), QStringLiteral("canceled"));
}

// A page is never drawn finer than 600 dpi, whatever the printer's resolution: an A4 page at
// 1200 dpi would be about 560 MB of pixels.
TEST(PDFPrintJob, ImagesOfPagesAreNeverFinerThan600Dpi) {
    const QSizeF a4(595, 842);
    const struct {
        int resolution;
        QSize pixels;
    } cases[] = {{72, QSize(595, 842)},
                 {300, QSize(2479, 3508)},
                 {600, QSize(4958, 7017)},
                 {1200, QSize(4958, 7017)},
                 {2400, QSize(4958, 7017)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        EXPECT_EQ(PDFPrintJob::imageSize(a4, c.resolution), c.pixels);
    }
    EXPECT_EQ(PDFPrintJob::imageSize(a4.transposed(), 1200), QSize(7017, 4958));
}

} // namespace
