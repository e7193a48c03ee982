#include "model/TlsTrust.h"

QSslConfiguration trustingConfiguration(const QList<QSslCertificate>& extraCaCertificates) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaCertificates.isEmpty()) {
        // Setting any list turns off the on-demand loading of the system's roots.
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + config.caCertificates() +
                                 extraCaCertificates);
    }
    return config;
}
