// Each bound on what a server may send, against a hostile loopback peer (bench/bounds_peer.py):
// the time from the request to the error, the error, and the peak memory of the client process.
// Without arguments runs every case, each in a process of its own; with a case name runs that one.

#include "assistant/Ollama.h"
#include "model/UserDefaults.h"
#include "net/HttpService.h"
#include "references/InnLookup.h"
#include "settings/Smtp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

#include <sys/resource.h>

namespace {

// One row of the table: which client runs, how the peer misbehaves and the limit expected to end
// it.
struct Case {
    // The prefix selects the client: lookup, smtp, models, and anything else is a chat. Names must
    // be unique, since runCase stops at the first match.
    const char* name;
    const char* peerMode;
    // When set, the peer also receives the certificate and key.
    bool tls;
    // Only printed beside the result; nothing compares it with the error that arrives.
    const char* bound;
};

const Case kCases[] = {
    {"lookup-body", "body", true, "8 MB body"},
    {"lookup-chunked", "chunked", true, "8 MB body"},
    {"lookup-header-lines", "header-lines", true, "1000 head lines"},
    {"lookup-header-line", "header-line", true, "100 kB head line"},
    {"lookup-status-line", "status-line", true, "100 kB head line"},
    {"lookup-big-head", "big-head", true, "256 kB head"},
    {"lookup-cookies", "cookies", true, "1000 head lines"},
    {"lookup-redirects", "redirects", true, "10 redirects"},
    {"lookup-slow-head", "slow-head", true, "60 s request"},
    {"lookup-slow-body", "slow-body", true, "60 s request"},
    {"models-body", "body", false, "8 MB body"},
    {"models-header-lines", "header-lines", false, "1000 head lines"},
    {"models-cookies", "cookies", false, "1000 head lines"},
    {"models-redirects", "redirects", false, "10 redirects"},
    {"models-slow-head", "slow-head", false, "10 s request"},
    {"models-slow-body", "slow-body", false, "10 s request"},
    {"chat-body", "body", false, "64 MB body"},
    {"chat-chunked", "chunked", false, "64 MB body"},
    {"chat-header-lines", "header-lines", false, "1000 head lines"},
    {"chat-header-line", "header-line", false, "100 kB head line"},
    {"chat-status-line", "status-line", false, "100 kB head line"},
    {"chat-big-head", "big-head", false, "256 kB head"},
    {"chat-redirects", "redirects", false, "10 redirects"},
    {"chat-slow-body", "slow-body", false, "180 s request"},
    {"chat-error-60mb", "error-60mb", false, "300-char error"},
    {"smtp-lines", "smtp-lines", false, "64 kB / 1000 lines"},
    {"smtp-line", "smtp-line", false, "64 kB reply"},
    {"smtp-drip", "smtp-drip", false, "20 s reply"},
};

// ru_maxrss is in kilobytes on Linux. It is a high-water mark that never falls, which is why each
// case needs a process of its own.
double peakMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Turns the asynchronous lookup into a blocking call: the callback stores the text and ends the
// event loop started below. `result` is captured by reference and stays alive because this
// function waits in exec.
QString runLookup(quint16 port, const QString& certFile) {
    InnLookup::Options options;
    options.registerBase = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    options.siteBase = options.registerBase;
    // The peer's certificate is self-signed; without it among the trusted ones, the handshake
    // would fail before the limit under test is reached.
    options.extraCaCertificates = QSslCertificate::fromPath(certFile);
    QString result;
    InnLookup::lookup(
        QStringLiteral("7701234567"), qApp,
        [&](const InnLookup::Outcome& outcome) {
            result = outcome.ok() ? QStringLiteral("found") : outcome.error().message;
            QCoreApplication::quit();
        },
        options);
    QCoreApplication::exec();
    return result;
}

// Waits in the event loop as runLookup does. The peer's address is passed through the preferences,
// so it has to be stored before the request starts.
QString runOllama(const Case& c, quint16 port) {
    UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"),
                                   QStringLiteral("http://127.0.0.1:%1").arg(port));
    QString result;
    if (QByteArray(c.name).startsWith("models")) {
        Ollama::models(qApp, [&](Result<QStringList, AIError> r) {
            result = r.ok() ? QStringLiteral("models") : r.error().message();
            QCoreApplication::quit();
        });
    } else {
        Ollama::plan(AppData{}, QStringLiteral("счёт"), Ollama::defaultModel, qApp,
                     [&](Result<Ollama::AIPlan, AIError> r) {
                         result = r.ok() ? QStringLiteral("plan") : r.error().message();
                         QCoreApplication::quit();
                     });
    }
    QCoreApplication::exec();
    return result;
}

// Smtp::test is called directly and reports failure by an exception, so no event loop is run here.
// Only SmtpError becomes text; other exceptions pass through.
QString runSmtp(quint16 port) {
    EmailSettings st;
    st.smtpHost = QStringLiteral("127.0.0.1");
    st.smtpPort = port;
    st.security = SmtpSecurity::Plain;
    st.fromEmail = QStringLiteral("bench@localhost");
    try {
        Smtp::test(st);
        return QStringLiteral("tested");
    } catch (const SmtpError& error) {
        return error.description();
    }
}

// Returns 2 for an unknown name and otherwise 0, whatever the outcome: the result is in the
// printed line, not in the exit code.
int runCase(const QString& name, quint16 port, const QString& certFile) {
    for (const Case& c : kCases) {
        if (name != QLatin1String(c.name)) {
            continue;
        }
        // Read before the request, so the difference from the later peak is what the case added:
        // 40 before and 52 after mean 12 MB.
        const double before = peakMb();
        QElapsedTimer timer;
        timer.start();
        const QByteArray kind(c.name);
        const QString result = kind.startsWith("lookup") ? runLookup(port, certFile)
                               : kind.startsWith("smtp") ? runSmtp(port)
                                                         : runOllama(c, port);
        std::printf("%-20s %-19s %8.2f s %8.0f MB %8.0f MB  %s\n", c.name, c.bound,
                    double(timer.nsecsElapsed()) / 1e9, before, peakMb(),
                    result.left(120).toUtf8().constData());
        return 0;
    }
    return 2;
}

// False when the program cannot start, runs past 60 seconds or exits with a code other than 0.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

int runAll(const QString& self) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("peer.pem"));
    const QString key = dir.filePath(QStringLiteral("peer.key"));
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
              QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
              QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
              QStringLiteral("subjectAltName=IP:127.0.0.1")})) {
        std::fprintf(stderr, "openssl made no certificate\n");
        return 1;
    }
    std::printf("%-20s %-19s %10s %11s %11s  %s\n", "case", "bound", "to error", "RSS before", "peak RSS",
                "error");
    std::fflush(stdout); // before the cases' own lines
    for (const Case& c : kCases) {
        QProcess peer;
        // Forwards only the peer's errors; its standard output stays readable here, because the
        // port arrives on it.
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList peerArguments{QStringLiteral(ZARNIK_BENCH_DIR "/bounds_peer.py"),
                                  QString::fromLatin1(c.peerMode)};
        if (c.tls) {
            peerArguments << cert << key;
        }
        peer.start(QStringLiteral("python3"), peerArguments);
        // Data may arrive in pieces, so this waits for a whole line. It gives up when nothing
        // comes for 30 seconds or the peer exits.
        while (!peer.canReadLine()) {
            if (!peer.waitForReadyRead(30000)) {
                std::fprintf(stderr, "the peer did not start\n");
                return 1;
            }
        }
        // The port follows the first five characters of the line; text that is not a number would
        // give port 0.
        const quint16 port = static_cast<quint16>(peer.readLine().trimmed().mid(5).toUInt());
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Moves the client's home and configuration folders into the temporary directory, since
        // the chat and model cases write a preference.
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        // Three arguments after the program name make the count of 4 by which main picks runCase.
        // The certificate is passed to the plain cases as well, which ignore it.
        client.start(self, {QString::fromLatin1(c.name), QString::number(port), cert});
        // Five minutes leaves room for the longest limit in the table, 180 seconds; the default
        // wait of 30 would end the slow cases early.
        client.waitForFinished(300000);
        std::fflush(stdout);
        // Each case gets a new peer, so the old one is killed and waited for before the next
        // starts.
        peer.kill();
        peer.waitForFinished();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Constructed before the application object and therefore destroyed after it.
    const Http::Service network;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4) {
        return runCase(args[1], static_cast<quint16>(args[2].toUInt()), args[3]);
    }
    return runAll(args[0]);
}
