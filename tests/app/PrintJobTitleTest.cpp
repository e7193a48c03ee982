// A print job's title as a real CUPS server lists it.

#include "kit/PDFPrintJob.h"

#include "TestCupsd.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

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

} // namespace
