// Runs one INN lookup or one mail-account test with nothing trusted but the system's certificate
// authorities, and prints the outcome: "OK <name>" / "OK", or "ERROR <text>".
//
//   system_trust_probe lookup <base address> [extra authority file]
//   system_trust_probe smtp <port> [extra authority file]

#include "net/HttpService.h"
#include "references/InnLookup.h"
#include "settings/Smtp.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Written as UTF-8 whatever the locale, since the test decodes the output as UTF-8 and compares
// Russian text.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int lookup(const QString& base, const QList<QSslCertificate>& extra) {
    InnLookup::Options options;
    options.extraCaCertificates = extra;
    options.registerBase = QUrl(base + QStringLiteral("register/"));
    options.siteBase = QUrl(base + QStringLiteral("site/"));
    options.pollPauseMs = 5;
    // Stays 1 unless the lookup succeeds. The callback holds it by reference, which is valid
    // because exec() below keeps this frame alive until the callback calls exit().
    int code = 1;
    InnLookup::lookup(
        QStringLiteral("7701234567"), qApp,
        [&code](const InnLookup::Outcome& outcome) {
            if (outcome.ok()) {
                say(QStringLiteral("OK ") + outcome.value().name);
                code = 0;
            } else {
                say(QStringLiteral("ERROR ") + outcome.error().message);
            }
            QCoreApplication::exit(code);
        },
        options);
    return QCoreApplication::exec();
}

int smtp(quint16 port, const QList<QSslCertificate>& extra) {
    EmailSettings st;
    st.smtpHost = QStringLiteral("localhost");
    st.smtpPort = port;
    st.security = SmtpSecurity::Ssl;
    st.username = QStringLiteral("probe");
    st.password = QStringLiteral("probe");
    st.fromEmail = QStringLiteral("probe@localhost");
    SmtpOptions options;
    options.extraCaCertificates = extra;
    // Unlike the lookup, the test call reports its result by returning or throwing, so no event
    // loop is started here.
    try {
        Smtp::test(st, options);
        say(QStringLiteral("OK"));
        return 0;
    } catch (const SmtpError& error) {
        say(QStringLiteral("ERROR ") + error.description());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const Http::Service network;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so four entries mean an authority file was given. A file that
    // cannot be read yields an empty list, and the run goes on without extra authorities.
    const QList<QSslCertificate> extra =
        args.size() == 4 ? QSslCertificate::fromPath(args[3], QSsl::Pem) : QList<QSslCertificate>();
    if ((args.size() == 3 || args.size() == 4) && args[1] == QStringLiteral("lookup")) {
        return lookup(args[2], extra);
    }
    if ((args.size() == 3 || args.size() == 4) && args[1] == QStringLiteral("smtp")) {
        // Text that is not a number becomes port 0.
        return smtp(static_cast<quint16>(args[2].toUInt()), extra);
    }
    // Goes to standard output like the results, so a wrong call from the test appears in its
    // failed comparison; code 2 sets it apart from a failed lookup or mail test.
    say(QStringLiteral("usage: system_trust_probe lookup <base> | smtp <port> [extra authority file]"));
    return 2;
}
