/*
 * Sends a finished PDF to a CUPS destination and turns failures into Russian messages. submit()
 * looks up the destination, merges its defaults with the caller's options, then creates the job,
 * starts the document, writes the data and finishes it, in that order. The steps share the
 * thread's default CUPS connection and its last-error status, which each new request overwrites,
 * so a failure has to be read before anything else is asked. Once a job exists, a failed step
 * cancels it.
 */
#include "kit/CupsJob.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace CupsJob {

namespace {

// A looked-up destination is an array of one, which cupsFreeDests releases together with its
// options.
struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

Dest namedDest(const QString& printer) {
    // "office/draft" asks for the queue "office" with its instance "draft"; without a slash, or
    // with nothing after it, null asks for no particular instance.
    const qsizetype slash = printer.indexOf(u'/');
    const QByteArray queue = (slash < 0 ? printer : printer.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : printer.mid(slash + 1).toUtf8();
    if (queue.isEmpty()) {
        return nullptr;
    }
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(),
                                 instance.isEmpty() ? nullptr : instance.constData()));
}

// Owns the option array that libcups allocates. Copying is barred because two owners would free
// the same array.
class OptionList {
public:
    OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    ~OptionList() { cupsFreeOptions(m_count, m_options); }

    void set(const char* name, const QByteArray& value) {
        // Adding a name that is already present replaces its value, so the later call wins. The
        // array may move as it grows, hence its address is passed. CUPS keeps its own copy of the
        // value, so a temporary will do.
        m_count = cupsAddOption(name, value.constData(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t* options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t* m_options = nullptr;
};

// The IPP keyword for the duplex mode. Automatic mode leaves the switch and is settled by the
// orientation.
const char* sides(QPrinter::DuplexMode duplex, bool landscape) {
    switch (duplex) {
    case QPrinter::DuplexNone:
        return "one-sided";
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    case QPrinter::DuplexAuto:
        break;
    }
    // Turned over the way the pages read.
    return landscape ? "two-sided-short-edge" : "two-sided-long-edge";
}

// The media's PWG name ("iso_a4_210x297mm"); empty for a size CUPS has no name for.
QByteArray mediaName(const QPageSize& size) {
    if (!size.isValid()) {
        return {};
    }
    const QSizeF mm = size.size(QPageSize::Millimeter);
    // CUPS takes hundredths of a millimetre: A4, 210 by 297 mm, is asked for as 21000 by 29700.
    // Adding 0.5 rounds instead of cutting off.
    const pwg_media_t* media = pwgMediaForSize(int(mm.width() * 100 + 0.5), int(mm.height() * 100 + 0.5));
    return media && media->pwg ? QByteArray(media->pwg) : QByteArray();
}

// A job name as IPP takes it: no control characters, at most 255 bytes of UTF-8, cut between characters.
QByteArray jobName(const QString& title) {
    QString clean;
    for (const QChar c : title) {
        clean += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    }
    QByteArray name = clean.simplified().toUtf8();
    if (name.size() > 255) {
        qsizetype cut = 255;
        // UTF-8 continuation bytes have the form 10xxxxxx. The cut moves back until the first byte
        // dropped begins a character: in 200 Cyrillic letters, 400 bytes, byte 255 is the second
        // half of a letter, so the cut falls at 254 and 127 letters remain.
        while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.truncate(cut);
    }
    return name;
}

QString lastErrorText() {
    const char* text = cupsLastErrorString();
    return text && *text ? QString::fromUtf8(text) : QString();
}

// Ends the document and reads the answer to it: true when the server answered and took it.
// cupsFinishDocument returns the last status, which is the job's creation when no answer came.
bool finishDocument(const cups_dest_t& dest) {
    const QByteArray resource = QByteArray("/printers/") + dest.name;
    // Read here for the sake of the null result, the one sign that no answer came; the status
    // alone could still be the success of an earlier request.
    ipp_t* answer = cupsGetResponse(CUPS_HTTP_DEFAULT, resource.constData());
    const bool answered = answer != nullptr;
    ippDelete(answer);
    return answered && done(int(cupsLastError()));
}

bool stopped(const cups_dest_t& dest) {
    // The state arrives among the destination's options as text, so it is compared with the number
    // written out. A destination without the option counts as not stopped.
    const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
    return state && QByteArray(state) == QByteArray::number(int(IPP_PSTATE_STOPPED));
}

// The refusal of the last request, told for the destination as it is now.
QString lastRefusal(const QString& printer) {
    // A request whose connection ended unanswered leaves the status of the one before it, a success.
    const bool unanswered = done(int(cupsLastError()));
    // Status and text are taken before namedDest(), whose own request would replace them. An
    // unanswered request is reported as an internal error, which refusal() words generally, and
    // without a detail, since the text at hand would describe a success.
    const int status = unanswered ? int(IPP_STATUS_ERROR_INTERNAL) : int(cupsLastError());
    const QString detail = unanswered ? QString() : lastErrorText();
    const Dest now = namedDest(printer);
    // A destination that has vanished meanwhile is told as not found, whatever the status was.
    return refusal(printer, now ? status : int(IPP_STATUS_ERROR_NOT_FOUND), now && stopped(*now), detail);
}

} // namespace

bool isDestination(const QString& printer) {
    return namedDest(printer) != nullptr;
}

bool serverAnswers() {
    // Opens a connection of its own, waiting at most 5000 ms, and closes it again; the default
    // connection is not used.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) {
        return false;
    }
    httpClose(http);
    return true;
}

// The successful IPP codes form one unbroken range from 0 to 7, so two comparisons cover them.
bool done(int status) {
    return status >= IPP_STATUS_OK && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool lastRequestDone() {
    return done(cupsLastError());
}

// False also for a destination that cannot be found.
bool isStopped(const QString& printer) {
    const Dest dest = namedDest(printer);
    return dest && stopped(*dest);
}

QString heldInQueue(const QString& printer) {
    return QStringLiteral("Принтер «%1» остановлен: задание ждёт в очереди").arg(printer);
}

QString notFound(const QString& printer) {
    return refusal(printer, IPP_STATUS_ERROR_NOT_FOUND, false, QString());
}

// The status chooses the sentence; `stopped` refines it only for a printer not accepting jobs and
// for statuses without a case of their own.
QString refusal(const QString& printer, int status, bool stopped, const QString& detail) {
    QString said;
    switch (ipp_status_t(status)) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        said = QStringLiteral("Принтер «%1» не найден.");
        break;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        said = stopped ? QStringLiteral("Принтер «%1» остановлен и не принимает задания.")
                       : QStringLiteral("Принтер «%1» не принимает задания.");
        break;
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        said = QStringLiteral("Принтер «%1» остановлен.");
        break;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_TEMPORARY:
        said = QStringLiteral("Принтер «%1» занят. Повторите печать позже.");
        break;
    default:
        said = stopped ? QStringLiteral("Принтер «%1» остановлен и не принял задание.")
                       : QStringLiteral("Принтер «%1» не принял задание.");
        break;
    }
    said = said.arg(printer);
    // The detail is added after arg() has run, so a percent sign in CUPS's words is not taken for
    // a placeholder.
    return detail.isEmpty() ? said : said + QStringLiteral("\nСообщение CUPS: ") + detail;
}

std::optional<QString> submit(const QString& printer, const QString& title, const QByteArray& pdf,
                              const Options& options) {
    const Dest dest = namedDest(printer);
    if (!dest) {
        return notFound(printer);
    }
    OptionList list;
    // The instance's and the user's defaults first, as lp takes them; the dialog's choices win.
    for (int i = 0; i < dest->num_options; ++i) {
        list.set(dest->options[i].name, dest->options[i].value);
    }
    // A count of 0 or less is sent as 1. It is set even for one copy, to override a default count
    // of the destination.
    list.set("copies", QByteArray::number(std::max(options.copies, 1)));
    if (options.copies > 1) {
        list.set("multiple-document-handling", options.collate ? "separate-documents-collated-copies"
                                                               : "separate-documents-uncollated-copies");
    }
    list.set("sides", sides(options.duplex, options.landscape));
    // For a size without a name, the destination's own default media stays in force.
    if (const QByteArray media = mediaName(options.media); !media.isEmpty()) {
        list.set("media", media);
    }
    if (options.landscape) {
        list.set("orientation-requested", QByteArray::number(int(IPP_ORIENT_LANDSCAPE)));
    }

    const QByteArray name = jobName(title);
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, name.constData(), list.count(), list.options());
    // Job numbers start at 1; 0 says that no job was created, so there is nothing to cancel.
    if (job == 0) {
        return lastRefusal(printer);
    }
    const auto fail = [&] {
        // The reason is read before the cancelling, which is a request too and would overwrite it.
        const QString error = lastRefusal(printer);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
        return error;
    };
    // The final 1 marks this as the job's last document, so the job is complete once it ends.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job, name.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        return fail();
    }
    constexpr qsizetype kChunk = 64 * 1024;
    // 150000 bytes go out as 65536, 65536 and 18928; min() keeps the last piece within the data.
    for (qsizetype at = 0; at < pdf.size(); at += kChunk) {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData() + at,
                                 size_t(std::min(kChunk, pdf.size() - at))) != HTTP_STATUS_CONTINUE) {
            // Ends the half-sent request before fail() makes new ones on the same connection.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name);
            return fail();
        }
    }
    if (!finishDocument(*dest)) {
        return fail();
    }
    // A queue deleted while the job was sent may have taken it all the same, into no queue.
    if (!namedDest(printer)) {
        return notFound(printer);
    }
    return std::nullopt;
}

} // namespace CupsJob
