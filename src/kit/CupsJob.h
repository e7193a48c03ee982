#pragma once

// Hands PDF data to a CUPS queue as it is, through libcups.

#include <QByteArray>
#include <QPageSize>
#include <QPrinter>
#include <QString>

#include <optional>

namespace CupsJob {

struct Options {
    int copies = 1;
    bool collate = true;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPageSize media;
    bool landscape = false;
};

// Whether the CUPS server knows a destination of that name ("queue" or "queue/instance").
bool isDestination(const QString& printer);

// Whether a CUPS server answers at all.
bool serverAnswers();

// Whether an IPP status says the request was done: any of the successful ones, with attributes
// ignored, substituted or in conflict among them.
bool done(int status);

// Whether the last request of this thread to CUPS, whoever made it, was done.
bool lastRequestDone();

// «Принтер «X» не найден.»
QString notFound(const QString& printer);

// Whether the destination is stopped now: it may still take jobs, and holds them.
bool isStopped(const QString& printer);

// «Принтер «X» остановлен: задание ждёт в очереди»
QString heldInQueue(const QString& printer);

// What to tell the user when the printer refused a job with an IPP status: in Russian for the states
// CUPS reports, with CUPS's own words as the detail on a line of their own.
QString refusal(const QString& printer, int status, bool stopped, const QString& detail);

// One job titled `title` with the PDF as its one document, with the destination's own defaults
// under the given options. Returns what went wrong, in words for the user; none once CUPS took it.
std::optional<QString> submit(const QString& printer, const QString& title, const QByteArray& pdf,
                              const Options& options);

} // namespace CupsJob
