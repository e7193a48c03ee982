#pragma once

// A proxy on loopback for the network tests, HTTP or SOCKS5: it keeps what each client asked of it
// and answers as the test says, tunnelling every connection to one server of the test whatever
// host the client named.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>

class QTcpSocket;

class ProxyPeer : public QTcpServer {
public:
    enum class Protocol { Http, Socks5 };
    enum class Behaviour {
        Tunnel,     // to the target; a plain HTTP request gets `plainAnswer`
        Refuse,     // 403 to a CONNECT; a SOCKS "connection refused"
        Garbage,    // a line of another protocol, then the connection closed
        Silent,     // reads, never answers
        NeedsLogin, // 407; a SOCKS proxy that takes no method offered
        Greets,     // SOCKS: takes the method, then never answers the request
    };

    // False when no port is free.
    bool start(Protocol protocol, Behaviour behaviour, quint16 targetPort = 0);
    // An https:// proxy: HTTP inside TLS from the first byte; false when the certificate or key
    // cannot be read or no port is free.
    bool startSecure(const QString& certFile, const QString& keyFile, Behaviour behaviour,
                     quint16 targetPort);
    // "127.0.0.1:port", as texts name it.
    QString name() const;
    // "scheme://127.0.0.1:port", with a login before the address when given.
    QByteArray url(const QByteArray& scheme, const QByteArray& login = {}) const;

    QByteArray plainAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nvia proxy.";
    // What Refuse answers a CONNECT with.
    QByteArray refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // Answers to particular plain requests ("GET http://host:port/path"), before `plainAnswer`.
    QMap<QByteArray, QByteArray> plainAnswers;
    // Each client's request: "CONNECT host:port", "GET http://host:port/path", "SOCKS5 host:port".
    QList<QByteArray> asked;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool http(QTcpSocket* client, QByteArray& buffer);
    void socks(QTcpSocket* client, QByteArray& buffer, int& stage);
    void tunnel(QTcpSocket* client, const QByteArray& early);
    static void garbage(QTcpSocket* client);

    Protocol m_protocol = Protocol::Http;
    Behaviour m_behaviour = Behaviour::Tunnel;
    quint16 m_target = 0;
    QByteArray m_certPem; // empty: no TLS
    QByteArray m_keyPem;
};
