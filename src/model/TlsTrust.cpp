#include "model/TlsTrust.h"

QSslConfiguration trustingConfiguration(const QList<QSslCertificate>& extraCaCertificates) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaCertificates.isEmpty()) {
        // Reading the system's roots parses a few hundred certificates; once per process is enough.
        static const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();
        // Setting any list turns off the on-demand loading of the system's roots.
        config.setCaCertificates(systemRoots + config.caCertificates() + extraCaCertificates);
    }
    return config;
}
