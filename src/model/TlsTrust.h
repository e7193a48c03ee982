#pragma once

// What a TLS client of ours trusts: the system's certificate store, as OpenSSL programs read it, and
// any extra authorities. Mail and the network clients read the same store.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

// SSL_CERT_FILE and SSL_CERT_DIR where they are set, else OpenSSL's own bundle file and folder.
struct SystemStore {
    QString file;        // a bundle of PEM certificates; it may be missing
    QStringList folders; // each with certificates under hashed names ("5ad8a5d6.0")
};
SystemStore systemStore();

// The certificates of the store: the bundle's, then the folders' (read once a process for each store).
QList<QSslCertificate> systemStoreCertificates(const SystemStore& store);

// The default configuration, verifying the peer, trusting the store and the extra authorities.
QSslConfiguration trustingConfiguration(const QList<QSslCertificate>& extraCaCertificates);
