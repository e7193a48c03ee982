/*
 * Runs a private cupsd on a free local port, with its configuration, spool and logs in the test's
 * own folder. start() writes a PPD and a printer entry for each queue, launches the server, points
 * libcups at it and polls until the queues answer; remove(), jobs() and waitForEndedJobs() then
 * talk to it over IPP through that same libcups setting. They therefore need a start() that
 * succeeded, and a later cupsSetServer() call redirects them too. Failures of start() come back as
 * text, with nullopt meaning success.
 */
#include "TestCupsd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <cups/cups.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {

// Milliseconds. This bounds separately the run of ppdc, the launch of cupsd and the wait for its
// queues, so a slow start can take longer than one such span in total.
constexpr int kStartMs = 60000;
constexpr int kJobMs = 60000;

// WriteOnly truncates, so cupsd.conf written for a second attempt replaces the first. A short
// write counts as a failure.
bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A queue with a device file needs one filter to write it: the pass-through that CUPS ships.
// Without any, a queue takes its jobs and writes nothing.
const QByteArray kPassThroughPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FILEPDF.PPD"
*Manufacturer: "Zarnik"
*Product: "(File)"
*ModelName: "PDF file"
*ShortNickName: "PDF file"
*NickName: "PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

// Port 0 lets the system pick a free port. The probe closes on return, so the number is free but
// not reserved; 0 means that listening failed.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

TestCupsd::~TestCupsd() {
    // Later tests of this process find no printers, as before.
    if (m_port != 0) {
        cupsSetServer(nullptr);
        qunsetenv("CUPS_SERVER");
    }
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(30000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(30000);
        }
    }
}

QString TestCupsd::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString TestCupsd::deviceFile(const QString& queue) const {
    return m_dir.filePath(QStringLiteral("out/") + queue + QStringLiteral(".pdf"));
}

QByteArray TestCupsd::arrived(const QString& queue) const {
    QFile file(deviceFile(queue));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the last 6000 bytes are kept, enough to follow a failed check without flooding the test's
// output. A character split by the cut is decoded as a replacement character.
QString TestCupsd::log() const {
    QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return QString::fromUtf8(text.right(6000));
}

// Names in refusing matter only when they are also in queues: {"A", "B"} with {"B"} gives two
// queues, of which B turns jobs away.
std::optional<QString> TestCupsd::start(const QStringList& queues, const QStringList& refusing) {
    QList<Queue> list;
    for (const QString& queue : queues) {
        list.append({queue, Driver::PassThrough, !refusing.contains(queue), false});
    }
    return start(list);
}

// cupsd looks for a queue's PPD as ppd/<queue name>.ppd under its ServerRoot, so the file must
// carry the queue's exact name.
std::optional<QString> TestCupsd::writePpd(const Queue& queue) const {
    const QString target = m_dir.filePath(QStringLiteral("ppd/") + queue.name + QStringLiteral(".ppd"));
    if (queue.driver == Driver::PassThrough) {
        return writeText(target, kPassThroughPpd)
                   ? std::nullopt
                   : std::optional<QString>(QStringLiteral("cannot write a PPD"));
    }
    // CUPS's sample drivers, compiled once into the folder.
    const QString drivers = m_dir.filePath(QStringLiteral("drivers"));
    // generic.ppd marks the drivers as compiled, so further queues that need them skip ppdc.
    if (!QFile::exists(drivers + QStringLiteral("/generic.ppd"))) {
        QProcess ppdc;
        ppdc.start(QStringLiteral("ppdc"),
                   {QStringLiteral("-d"), drivers, QStringLiteral("/usr/share/cups/drv/sample.drv")});
        if (!ppdc.waitForFinished(kStartMs) || ppdc.exitCode() != 0) {
            return QStringLiteral("ppdc did not compile CUPS's sample drivers (scripts/setup installs "
                                  "cups-ppdc): ") +
                   QString::fromUtf8(ppdc.readAllStandardError()) + ppdc.errorString();
        }
    }
    const QString source = drivers + (queue.driver == Driver::PostScript ? QStringLiteral("/generic.ppd")
                                                                         : QStringLiteral("/generpcl.ppd"));
    // QFile::copy() does not overwrite an existing file, so an old target has to go first.
    QFile::remove(target);
    return QFile::copy(source, target) ? std::nullopt
                                       : std::optional<QString>(QStringLiteral("cannot copy ") + source);
}

std::optional<QString> TestCupsd::start(const QList<Queue>& queues) {
    if (!m_dir.isValid()) {
        return QStringLiteral("no test folder");
    }
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        return QStringLiteral("/usr/sbin/cupsd is missing: scripts/setup installs the package cups");
    }
    const QString root = m_dir.path();
    // The filters run as the server's own user: they read the spool under this folder.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    QDir dir(root);
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ssl", "out", "ppd"}) {
        dir.mkpath(QLatin1String(sub));
    }
    // The filters keep their temporary files here, as the server's user.
    ::chmod(dir.filePath(QStringLiteral("tmp")).toLocal8Bit().constData(), 01777);
    QByteArray files = "FileDevice Yes\n";
    const QByteArray r = root.toUtf8();
    files += "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " + r +
             "/state\nTempDir " + r + "/tmp\nServerKeychain " + r + "/ssl\nAccessLog " + r +
             "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r + "/log/page_log\n";
    QByteArray printers;
    for (const Queue& queue : queues) {
        const QByteArray name = queue.name.toUtf8();
        // Stopped and accepting are independent: a stopped queue that accepts holds its jobs,
        // while one that does not accept refuses them. The name goes in unescaped, so it must be
        // valid both as a CUPS queue name and as a file name.
        printers += "<Printer " + name + ">\nInfo " + name + "\nDeviceURI file://" +
                    deviceFile(queue.name).toUtf8() + "\nState " + (queue.stopped ? "Stopped" : "Idle") +
                    "\nAccepting " + (queue.accepting ? "Yes" : "No") + "\nShared No\n</Printer>\n";
        if (const std::optional<QString> failure = writePpd(queue)) {
            return failure;
        }
    }
    if (!writeText(dir.filePath(QStringLiteral("cups-files.conf")), files) ||
        !writeText(dir.filePath(QStringLiteral("printers.conf")), printers)) {
        return QStringLiteral("cannot write the configuration");
    }
    // A port taken between the probe and cupsd's bind ends that server: take another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        // Kept history and MaxJobs 0 leave ended jobs in the list, which jobs() and
        // waitForEndedJobs() depend on. The open policy without authentication lets remove()
        // delete a queue with no password.
        const QByteArray conf =
            "Listen 127.0.0.1:" + QByteArray::number(m_port) +
            "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultEncryption Never\n"
            "DefaultAuthType None\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
            "MaxJobs 0\nMaxLogSize 0\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
            "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
        if (!writeText(dir.filePath(QStringLiteral("cupsd.conf")), conf)) {
            return QStringLiteral("cannot write cupsd.conf");
        }
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground, so the process held here is the server itself,
        // and its state and process id are the server's.
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")),
                       QStringLiteral("-s"), dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(kStartMs)) {
            return QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        }
        // cupsSetServer() applies to the calling thread; the environment variable serves child
        // processes and libcups in other threads. Both must be set before ready(), which asks the
        // default server.
        cupsSetServer(address().toUtf8().constData());
        qputenv("CUPS_SERVER", address().toUtf8());
        const QDeadlineTimer deadline(kStartMs);
        // waitForFinished(100) is both the pause between polls and the way an early exit of the
        // server is noticed.
        while (m_cupsd.state() == QProcess::Running && !deadline.hasExpired() && !ready(queues)) {
            m_cupsd.waitForFinished(100);
        }
        if (m_cupsd.state() == QProcess::Running && ready(queues)) {
            return std::nullopt;
        }
        // A server still running but not ready at the deadline did get its port, so another one
        // would not help. Only a server that ended leads to a new attempt.
        if (m_cupsd.state() == QProcess::Running) {
            break;
        }
    }
    const QString output = QString::fromUtf8(m_cupsd.readAll());
    return QStringLiteral("cupsd is not serving the queues on %1:\n%2\n%3").arg(address(), output, log());
}

// The first queue that does not answer ends the check. An empty list is ready at once, without any
// request to the server.
bool TestCupsd::ready(const QList<Queue>& queues) const {
    for (const Queue& queue : queues) {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.name.toUtf8().constData(), nullptr);
        if (!dest) {
            return false;
        }
        cupsFreeDests(1, dest);
    }
    return true;
}

namespace {

// The job attributes of a response, one map per job.
QList<TestCupsd::Job> jobsOf(ipp_t* response) {
    QList<TestCupsd::Job> jobs;
    TestCupsd::Job job;
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
        // Jobs in a response are set apart by an unnamed separator attribute. For operation
        // attributes, job 1, separator, job 2, the first part adds nothing, the separator stores
        // job 1 and empties the map, and job 2 is stored after the loop, since no separator
        // follows it.
        if (ippGetGroupTag(attr) != IPP_TAG_JOB || !ippGetName(attr)) {
            if (!job.isEmpty())
                jobs.append(std::exchange(job, {}));
            continue;
        }
        char value[2048];
        // Enum values come out as their keywords, so job-state reads "completed" rather than a
        // number; waitForEndedJobs() compares those words. Text longer than the buffer is cut.
        ippAttributeString(attr, value, sizeof value);
        job.insert(QString::fromUtf8(ippGetName(attr)), QString::fromUtf8(value));
    }
    if (!job.isEmpty())
        jobs.append(job);
    return jobs;
}

QList<TestCupsd::Job> ask(ipp_op_t operation, const char* uriName, const QByteArray& uri, const char* which) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    // Asked as the owner of the jobs: others are not told their names.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Without which-jobs the server lists only jobs that have not ended.
    if (which)
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // cupsDoRequest() frees the request, so only the response is deleted here. The localhost in
    // the URIs names the queue or job; the connection goes to the server set in start().
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return {};
    QList<TestCupsd::Job> jobs = jobsOf(response);
    ippDelete(response);
    return jobs;
}

} // namespace

bool TestCupsd::remove(const QString& queue) const {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    // The IPP success codes are the lowest ones, up to this value; anything above is an error.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

QList<TestCupsd::Job> TestCupsd::jobs(const QString& queue) const {
    // The list tells which jobs there are; each job's own request reads all it was asked with.
    QList<Job> jobs;
    for (const Job& listed :
         ask(IPP_OP_GET_JOBS, "printer-uri", "ipp://localhost/printers/" + queue.toUtf8(), "all")) {
        const QList<Job> full =
            ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
                "ipp://localhost/jobs/" + listed.value(QStringLiteral("job-id")).toUtf8(), nullptr);
        // A job whose own request brings nothing back keeps its attributes from the list, so the
        // number of jobs stays right.
        jobs.append(full.isEmpty() ? listed : full.first());
    }
    // Ids are compared as numbers, since as text "10" would come before "9". The newest job is
    // thus last, and the title tests find theirs at printed - 1.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return a.value("job-id").toInt() < b.value("job-id").toInt();
    });
    return jobs;
}

// Counts the ended jobs of the queue since the server started, not since this call, so a caller
// printing repeatedly passes a running total: 1, then 2, then 3. Aborted and cancelled jobs count
// too, so true does not mean that anything was printed.
bool TestCupsd::waitForEndedJobs(const QString& queue, int count) const {
    return QTest::qWaitFor(
        [&] {
            int ended = 0;
            for (const Job& job : jobs(queue)) {
                const QString state = job.value(QStringLiteral("job-state"));
                ended += state == QLatin1String("completed") || state == QLatin1String("aborted") ||
                         state == QLatin1String("canceled");
            }
            return ended >= count;
        },
        kJobMs);
}
