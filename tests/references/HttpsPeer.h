#pragma once

// A small HTTPS server on 127.0.0.1 for the register lookup's tests: one request per connection,
// each answered by the test's handler, every request kept for the test to read.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QSslSocket;
#include <QUrl>

#include <functional>
#include <optional>

struct HttpRequest {
    QByteArray method;
    QByteArray target;                    // path and query, as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    bool hangUp = false; // close the connection without an answer
    // After the head, the body's bytes and then spaces without end, as fast as they are taken.
    bool endless = false;
    // After the head, the body one byte at a time, this many milliseconds apart, then spaces.
    int dripMs = 0;
    std::optional<qint64> declaredLength = std::nullopt; // "Content-Length" of an endless or dripping answer
    // When set: the status line, then this piece without end (header lines, or one line that never ends).
    QByteArray endlessHead = {};
};

class HttpsPeer : public QTcpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // False when the certificate or key cannot be read or no port is free.
    bool start(const QString& certFile, const QString& keyFile, Handler handler);
    // https://127.0.0.1:port/ + path
    QUrl url(const QString& path) const;

    QList<HttpRequest> requests;
    qint64 endlessBytesSent = 0; // by endless answers, all together

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void sendEndlessly(QSslSocket* socket, const HttpResponse& response);
    void drip(QSslSocket* socket, const HttpResponse& response);

    QSslCertificate m_cert;
    QSslKey m_key;
    Handler m_handler;
};
