/*
 * Serves scripted HTTPS answers on the loopback address, so that a client can be tried against
 * ordinary, cut-off and never-ending responses. Once start() has loaded the certificate and key,
 * an accepted connection gets its own TLS socket, whose bytes are collected until parseRequest()
 * finds a whole request. That request is recorded and given to the handler, and the returned
 * HttpResponse picks one way to answer. Signals drive it all, so the server's thread needs a
 * running event loop.
 */
#include "HttpsPeer.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// An unreadable file gives an empty array, which start() turns into a null certificate or key and
// so into false.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The request, once the buffer holds all of it.
std::optional<HttpRequest> parseRequest(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    HttpRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    // A missing length counts as 0. With "GET / HTTP/1.1" and "Content-Length: 5", headEnd is 14 +
    // 2 + 17 = 33, so the body starts at 37 and 42 bytes must have arrived.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headEnd + 4 + length) {
        return std::nullopt;
    }
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

// The head of an answer whose body does not end (or ends only with the connection).
QByteArray openHead(const HttpResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                      " Answer\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
    if (response.declaredLength) {
        head += "Content-Length: " + QByteArray::number(*response.declaredLength) + "\r\n";
    }
    return head + "\r\n";
}

QByteArray responseBytes(const HttpResponse& response) {
    return "HTTP/1.1 " + QByteArray::number(response.status) +
           " Answer\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
}

} // namespace

bool HttpsPeer::start(const QString& certFile, const QString& keyFile, Handler handler) {
    m_cert = QSslCertificate(readAll(certFile));
    // The key must be an elliptic-curve one: another kind loads as null and start() fails before
    // listening.
    m_key = QSslKey(readAll(keyFile), QSsl::Ec);
    m_handler = std::move(handler);
    return !m_cert.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost);
}

QUrl HttpsPeer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(serverPort()) + path);
}

void HttpsPeer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_cert);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const std::optional<HttpRequest> request = parseRequest(*buffer);
        if (!request) {
            return;
        }
        // Emptied so that bytes arriving later are not parsed together with the request already
        // answered.
        buffer->clear();
        requests.append(*request);
        const HttpResponse response = m_handler(*request);
        if (response.hangUp) {
            socket->abort();
            return;
        }
        // The order of these checks is the precedence: hanging up wins over an endless answer, and
        // that wins over a dripping one.
        if (response.endless || !response.endlessHead.isEmpty()) {
            sendEndlessly(socket, response);
            return;
        }
        if (response.dripMs > 0) {
            drip(socket, response);
            return;
        }
        socket->write(responseBytes(response));
        // Closes after the written bytes have gone out, unlike abort() above, which drops the
        // connection at once.
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void HttpsPeer::sendEndlessly(QSslSocket* socket, const HttpResponse& response) {
    const bool head = !response.endlessHead.isEmpty();
    socket->write(head ? QByteArray("HTTP/1.1 200 Answer\r\n") : openHead(response) + response.body);
    // Whole copies of the piece make up the chunk: 100 bytes repeat 2621 times, giving 262100
    // bytes.
    const QByteArray chunk = head ? response.endlessHead.repeated(256 * 1024 / response.endlessHead.size())
                                  : QByteArray(256 * 1024, ' ');
    // Keeps about a megabyte queued: enough to saturate the client, little for the server itself.
    const auto topUp = [this, socket, chunk] {
        // Both queues count, plain and encrypted. The state check ends the loop once the
        // connection is closing, when writes no longer fill them.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < (1 << 20)) {
            socket->write(chunk);
            endlessBytesSent += chunk.size();
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, topUp);
    topUp();
}

void HttpsPeer::drip(QSslSocket* socket, const HttpResponse& response) {
    socket->write(openHead(response));
    // The socket owns the timer, so the drip stops when the socket is deleted.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    // With body "ab" and 10 ms, "a" goes out at about 10 ms, "b" at 20 and spaces from 30 on.
    connect(timer, &QTimer::timeout, socket, [socket, response, sent] {
        const qsizetype at = (*sent)++;
        socket->write(at < response.body.size() ? response.body.mid(at, 1) : QByteArray(" "));
    });
    timer->start(response.dripMs);
}
