#pragma once

// The loopback HTTP and HTTPS server of the network tests: each request is answered by the test's
// handler, honestly or in one of the hostile ways below, and every request is kept for the test.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpSocket;

struct HttpRequest {
    QByteArray method;
    QByteArray target;                    // path and query, as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A whole answer with its length, unless one of the fields after `body` says otherwise.
struct HttpResponse {
    int status = 200;
    QByteArray body;
    bool hangUp = false; // close the connection without an answer
    // After the head, the body's bytes and then spaces without end, as fast as they are taken.
    bool endless = false;
    // After the head (or `raw`), the body one byte at a time, this many milliseconds apart, then spaces.
    int dripMs = 0;
    std::optional<qint64> declaredLength = std::nullopt; // "Content-Length" of an endless or dripping answer
    // When set: the status line (or `raw`), then this piece without end.
    QByteArray endlessPiece = {};
    // When set: these bytes as they stand instead of a formed head and body.
    QByteArray raw = {};
    bool keepOpen = false; // after the answer, the connection stays open and silent
    bool reset = false;    // after the answer, the connection is reset rather than closed
    bool held = false;     // sent only on release()
};

class HttpPeer : public QTcpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Plain HTTP on loopback; false when no port is free.
    bool start(Handler handler);
    // Plain HTTP on every address of the machine, IPv4 and IPv6.
    bool startEverywhere(Handler handler);
    // TLS from the first byte; false when the certificate or key cannot be read or no port is free.
    bool start(const QString& certFile, const QString& keyFile, Handler handler);
    // http(s)://127.0.0.1:port/ + path
    QUrl url(const QString& path) const;

    // Sends the held answer, when its client is still connected.
    void release();
    // Clients that closed their connection while their answer was held.
    int abandoned() const { return m_abandoned; }

    QList<HttpRequest> requests;
    qint64 endlessBytesSent = 0; // by endless answers, all together

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpResponse& response);
    void sendEndlessly(QTcpSocket* socket, const QByteArray& start, const QByteArray& piece);
    static void drip(QTcpSocket* socket, const QByteArray& start, const QByteArray& body, int ms);
    static void resetWhenSent(QTcpSocket* socket);

    bool m_tls = false;
    QByteArray m_certPem;
    QByteArray m_keyPem;
    Handler m_handler;
    QPointer<QTcpSocket> m_heldSocket;
    HttpResponse m_heldResponse;
    int m_abandoned = 0;
};
