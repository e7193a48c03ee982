/*
 * Runs the outside programs the SMTP tests need: Python scripts that act as the other end of a
 * connection, and openssl for the certificates. A PythonPeer is usable once start() has read the
 * port number the script prints, and its destructor stops a script that is still running.
 * TestCertificates does all its work in the constructor, where each step reads files written by
 * earlier ones. Its CA certificate is loaded only if every step succeeded, which is how a failure
 * shows.
 */
#include "SmtpPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString scriptPath(const QString& script) {
    return QStringLiteral(ZARNIK_TEST_FIXTURES "/../settings/") + script;
}

// True only if openssl ended by itself within 30 seconds with exit code 0. If it could not be
// started, waitForFinished returns false too.
bool runOpenssl(const QStringList& arguments) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// One call writes both the private key and the signing request. "-nodes" leaves the key
// unencrypted, so nothing stops to ask for a passphrase.
bool makeKeyAndRequest(const QString& key, const QString& request, const QString& commonName) {
    return runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
}

// Needs ca.pem and ca.key to be in the folder already. "-CAcreateserial" makes the serial number
// file on first use.
bool sign(const TestCertificates& certs, const QString& request, const QString& out,
          const QString& altNames) {
    // Named after the certificate, so localhost.pem gets ext-localhost.cnf and one call does not
    // overwrite another's file.
    const QString extensions =
        certs.dir.filePath(QStringLiteral("ext-") + QFileInfo(out).baseName() + QStringLiteral(".cnf"));
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The request carries only a common name; the host names and addresses the certificate is
    // valid for are added here.
    file.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + altNames.toUtf8() +
               "\n");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    file.close();
    return runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                       QStringLiteral("-CA"), certs.caFile, QStringLiteral("-CAkey"),
                       certs.dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions,
                       QStringLiteral("-out"), out});
}

// Signed by the CA for a day long past, through "openssl ca", the one tool that takes dates.
bool signExpired(const TestCertificates& certs, const QString& request, const QString& out) {
    const QString folder = certs.dir.filePath(QStringLiteral("expired-ca"));
    const QString config = folder + QStringLiteral("/ca.cnf");
    const QString extensions = folder + QStringLiteral("/ext.cnf");
    // The file closes when the lambda returns, so its text is on disk before openssl starts. Empty
    // text passes as well, with 0 bytes written out of 0.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // The folder has to exist before the files in it, and the first failure skips the rest.
    // "openssl ca" keeps its records in files: index.txt starts empty and serial holds the first
    // number to issue. The names match those of the good localhost certificate, so a client that
    // checks them has only the dates to object to.
    return QDir().mkpath(folder) && write(folder + QStringLiteral("/index.txt"), {}) &&
           write(folder + QStringLiteral("/serial"), "01\n") &&
           write(config, "[ca]\ndefault_ca=test\n[test]\ndatabase=" + folder.toUtf8() +
                             "/index.txt\nnew_certs_dir=" + folder.toUtf8() +
                             "\ncertificate=" + certs.caFile.toUtf8() +
                             "\nprivate_key=" + certs.dir.filePath(QStringLiteral("ca.key")).toUtf8() +
                             "\nserial=" + folder.toUtf8() +
                             "/serial\ndefault_md=sha256\npolicy=any\n"
                             "[any]\ncommonName=supplied\n") &&
           write(extensions, "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:"
                             "localhost,IP:127.0.0.1\n") &&
           runOpenssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                       QStringLiteral("-config"), config, QStringLiteral("-in"), request,
                       QStringLiteral("-out"), out, QStringLiteral("-startdate"),
                       QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                       QStringLiteral("20200102000000Z"), QStringLiteral("-extfile"), extensions});
}

// The names are right for localhost, but the certificate is its own issuer, so trusting the test
// CA does not make it trusted.
bool makeSelfSigned(const QString& key, const QString& out) {
    return runOpenssl(
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), out, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
}

} // namespace

PythonPeer::~PythonPeer() {
    // Waiting after the kill lets the process end before its QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Generous: Python starts slowly on a machine busy with other builds.
constexpr int kPeerDeadlineMs = 60000;

bool PythonPeer::start(const QString& script, const QStringList& arguments) {
    // The script's error output goes straight to the test's own, where a Python traceback can be
    // seen, and standard output is left for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kPython, QStringList{scriptPath(script)} + arguments);
    if (!m_process.waitForStarted(kPeerDeadlineMs)) {
        return false;
    }
    // Output may arrive in pieces, so this waits for a whole line rather than parsing half a
    // number. The deadline applies to each wait, and a script that exits without printing a line
    // ends the loop with a failure.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kPeerDeadlineMs)) {
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        return false;
    }
    // "PORT 2525" gives 2525 from its sixth character on. Text that is not a number converts to 0,
    // which is reported as a failure.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
    return m_port != 0;
}

bool PythonPeer::waitForExit() {
    return m_process.waitForFinished(kPeerDeadlineMs);
}

TestCertificates::TestCertificates(const QString& caName) {
    // The paths are set before any command runs, because sign() and signExpired() read caFile and
    // the folder through this object.
    caFile = dir.filePath(QStringLiteral("ca.pem"));
    localhostCert = dir.filePath(QStringLiteral("localhost.pem"));
    localhostKey = dir.filePath(QStringLiteral("localhost.key"));
    otherCert = dir.filePath(QStringLiteral("other.pem"));
    otherKey = dir.filePath(QStringLiteral("other.key"));
    const QString localRequest = dir.filePath(QStringLiteral("localhost.csr"));
    const QString otherRequest = dir.filePath(QStringLiteral("other.csr"));
    expiredCert = dir.filePath(QStringLiteral("expired.pem"));
    expiredKey = dir.filePath(QStringLiteral("expired.key"));
    selfSignedCert = dir.filePath(QStringLiteral("self-signed.pem"));
    selfSignedKey = dir.filePath(QStringLiteral("self-signed.key"));
    const QString expiredRequest = dir.filePath(QStringLiteral("expired.csr"));
    // The CA comes first, since its key signs the others. The certificate for mail.other.test has
    // the same issuer and a valid period, so it is only the host name that fails to match
    // localhost.
    const bool made =
        runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"),
                    caFile, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + caName, QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        makeKeyAndRequest(localhostKey, localRequest, QStringLiteral("localhost")) &&
        sign(*this, localRequest, localhostCert, QStringLiteral("DNS:localhost,IP:127.0.0.1")) &&
        makeKeyAndRequest(otherKey, otherRequest, QStringLiteral("mail.other.test")) &&
        sign(*this, otherRequest, otherCert, QStringLiteral("DNS:mail.other.test")) &&
        makeKeyAndRequest(expiredKey, expiredRequest, QStringLiteral("localhost")) &&
        signExpired(*this, expiredRequest, expiredCert) && makeSelfSigned(selfSignedKey, selfSignedCert);
    if (made) {
        ca = QSslCertificate::fromPath(caFile);
    }
}
