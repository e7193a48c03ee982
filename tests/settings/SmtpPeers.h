#pragma once

// Servers the mail client's tests talk to: Python scripts beside the tests, run on a free port.

#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PythonPeer {
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // Starts tests/settings/<script> and waits for the port it prints; false when it did not start.
    bool start(const QString& script, const QStringList& arguments);
    quint16 port() const { return m_port; }
    // Waits for a one-connection script to finish, so everything it logged is on disk; false when
    // it did not within a minute.
    [[nodiscard]] bool waitForExit();

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A certificate authority and server certificates made with the openssl tool.
struct TestCertificates {
    // `ca` stays empty when openssl failed. Authorities of one name share the hash OpenSSL files
    // them under.
    explicit TestCertificates(const QString& caName = QStringLiteral("Zarnik Test CA"));

    QTemporaryDir dir;
    QString caFile;
    QString localhostCert; // for "localhost" and 127.0.0.1, signed by the CA
    QString localhostKey;
    QString otherCert; // for "mail.other.test", signed by the CA
    QString otherKey;
    QString expiredCert; // for "localhost" and 127.0.0.1, signed by the CA, valid only in January 2020
    QString expiredKey;
    QString selfSignedCert; // for "localhost" and 127.0.0.1, signed by itself
    QString selfSignedKey;
    QList<QSslCertificate> ca;
};
