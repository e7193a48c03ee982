/*
 * Builds a TLS configuration from the certificates OpenSSL would use by default plus the caller's
 * own. systemStore finds the paths, systemStoreCertificates reads them and keeps the result, and
 * trustingConfiguration joins the lists.
 */
#include "model/TlsTrust.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <openssl/x509.h>

namespace {

// A variable set to an empty value counts as unset.
QString variableOr(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLocal8Bit(fallback) : value;
}

// OpenSSL looks a folder's certificates up by the hash of their subject, so reads only those names.
QList<QSslCertificate> hashedCertificates(const QString& folder) {
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    QList<QSslCertificate> certificates;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        // Names such as "ca.pem" are passed over, and so are revocation lists, whose suffix has an
        // "r" before the number.
        if (hashed.match(name).hasMatch()) {
            certificates += QSslCertificate::fromPath(dir.filePath(name), QSsl::Pem);
        }
    }
    return certificates;
}

} // namespace

SystemStore systemStore() {
    const QString folders = variableOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
    return {variableOr(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
            folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)};
}

QList<QSslCertificate> systemStoreCertificates(const SystemStore& store) {
    static QMutex mutex;
    static QHash<QString, QList<QSslCertificate>> read;
    const QString key = store.file + QLatin1Char('\n') + store.folders.join(QLatin1Char(':'));
    // The lock is held while the files are read, so threads asking at once for the same store read
    // it once.
    const QMutexLocker lock(&mutex);
    if (const auto it = read.constFind(key); it != read.constEnd()) {
        return *it;
    }
    QList<QSslCertificate> certificates = QSslCertificate::fromPath(store.file, QSsl::Pem);
    for (const QString& folder : store.folders) {
        certificates += hashedCertificates(folder);
    }
    // An empty result is kept too: certificates added to the store later are not seen until the
    // process restarts.
    read.insert(key, certificates);
    return certificates;
}

QSslConfiguration trustingConfiguration(const QList<QSslCertificate>& extraCaCertificates) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // With VerifyPeer the handshake fails if the server's certificate does not verify against the
    // list set below.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A list of our own: Qt's on-demand loading reads the hashed folder alone, never the bundle.
    config.setCaCertificates(systemStoreCertificates(systemStore()) + extraCaCertificates);
    return config;
}
