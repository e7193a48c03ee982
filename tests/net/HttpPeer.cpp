/*
 * Serves HTTP/1.1 from the event loop, with or without TLS. Each accepted socket gets its own
 * buffer, which grows until a whole request parses; the request is then recorded and passed to the
 * handler, whose response either goes out through answer() or waits for release(). Endless,
 * dripping and reset answers carry on from socket or timer signals after answer() returns, so the
 * event loop must keep running.
 */
#include "HttpPeer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

namespace {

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
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    HttpRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or with nothing before it, is skipped. A repeated header keeps
        // its last value.
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a length of 5, nothing
    // is parsed until 69 bytes are there. A missing or unreadable length counts as 0.
    if (buffer.size() < headEnd + 4 + length) {
        return std::nullopt;
    }
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

QByteArray statusLine(int status) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
}

// The head of an answer whose body does not end (or ends only with the connection).
QByteArray openHead(const HttpResponse& response) {
    QByteArray head =
        statusLine(response.status) + "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
    // Without a stated length the client can tell the end of the body only by the connection
    // closing.
    if (response.declaredLength) {
        head += "Content-Length: " + QByteArray::number(*response.declaredLength) + "\r\n";
    }
    return head + "\r\n";
}

QByteArray responseBytes(const HttpResponse& response) {
    return statusLine(response.status) + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
}

qint64 queued(QTcpSocket* socket) {
    auto* tls = qobject_cast<QSslSocket*>(socket);
    // Over TLS, bytesToWrite() covers only plain bytes not yet encrypted; the encrypted ones still
    // to be sent are counted apart, so both are needed.
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

bool HttpPeer::start(Handler handler) {
    m_handler = std::move(handler);
    return listen(QHostAddress::LocalHost);
}

bool HttpPeer::startEverywhere(Handler handler) {
    m_handler = std::move(handler);
    return listen(QHostAddress::Any);
}

bool HttpPeer::start(const QString& certFile, const QString& keyFile, Handler handler) {
    m_tls = true;
    m_certPem = readAll(certFile);
    m_keyPem = readAll(keyFile);
    // Checked before listening, so a bad pair opens no port. The key must be an elliptic curve
    // one: any other kind gives a null key.
    return !QSslCertificate(m_certPem).isNull() && !QSslKey(m_keyPem, QSsl::Ec).isNull() &&
           start(std::move(handler));
}

// The slash is already added, so `path` is given without a leading one: "a" gives ".../a".
QUrl HttpPeer::url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort()) +
                path);
}

void HttpPeer::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Connected before the handshake starts, so no request is missed; on a TLS socket readyRead
    // brings decrypted bytes.
    serve(socket);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        tls->setLocalCertificate(QSslCertificate(m_certPem));
        tls->setPrivateKey(QSslKey(m_keyPem, QSsl::Ec));
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->startServerEncryption();
    }
}

void HttpPeer::serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const std::optional<HttpRequest> request = parseRequest(*buffer);
        if (!request) {
            return;
        }
        buffer->clear();
        requests.append(*request);
        const HttpResponse response = m_handler(*request);
        if (response.held) {
            // There is one slot for a held answer: holding another replaces the one before it.
            m_heldSocket = socket;
            m_heldResponse = response;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // release() empties the slot first, so a client that disconnects after its answer
                // was released is not counted as abandoned.
                if (m_heldSocket == socket) {
                    ++m_abandoned;
                    m_heldSocket = nullptr;
                }
            });
            return;
        }
        answer(socket, response);
    });
}

void HttpPeer::release() {
    if (QTcpSocket* socket = m_heldSocket) {
        m_heldSocket = nullptr;
        answer(socket, m_heldResponse);
    }
}

void HttpPeer::answer(QTcpSocket* socket, const HttpResponse& response) {
    // The order of these tests decides when several fields are set: hangUp wins, then
    // endlessPiece, endless, dripMs, and last a whole answer, where reset goes before keepOpen.
    if (response.hangUp) {
        socket->abort();
        return;
    }
    if (!response.endlessPiece.isEmpty()) {
        sendEndlessly(socket, response.raw.isEmpty() ? statusLine(response.status) : response.raw,
                      response.endlessPiece);
    } else if (response.endless) {
        sendEndlessly(socket, openHead(response) + response.body, QByteArray(256 * 1024, ' '));
    } else if (response.dripMs > 0) {
        drip(socket, response.raw.isEmpty() ? openHead(response) : response.raw, response.body,
             response.dripMs);
    } else {
        socket->write(response.raw.isEmpty() ? responseBytes(response) : response.raw);
        if (response.reset) {
            resetWhenSent(socket);
        } else if (!response.keepOpen) {
            // Unlike abort(), this lets the bytes already written go out before closing.
            socket->disconnectFromHost();
        }
    }
}

void HttpPeer::sendEndlessly(QTcpSocket* socket, const QByteArray& start, const QByteArray& piece) {
    socket->write(start);
    // Small pieces are joined to keep the number of writes low: a piece of 10 bytes is repeated
    // 26214 times, to 262140 bytes. One larger than 256 KiB is sent singly. The piece must not be
    // empty, as its size is the divisor.
    const QByteArray chunk = piece.repeated(std::max<qsizetype>(1, 256 * 1024 / piece.size()));
    // Keeps about a megabyte queued: enough to saturate the client, little for the server itself.
    const auto topUp = [this, socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState && queued(socket) < (1 << 20)) {
            socket->write(chunk);
            // Counts what is handed to the socket, without `start`; part of it may never reach the
            // client.
            endlessBytesSent += chunk.size();
        }
    };
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
    } else {
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    }
    // Fills the queue the first time; after that each write signal tops it up.
    topUp();
}

void HttpPeer::resetWhenSent(QTcpSocket* socket) {
    const auto resetIfSent = [socket] {
        // abort() throws away unsent bytes, so the reset waits until the queue is empty.
        if (queued(socket) == 0) {
            const linger now{1, 0}; // closing with nothing to linger for sends a reset
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
        }
    };
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        connect(tls, &QSslSocket::encryptedBytesWritten, socket, resetIfSent);
    } else {
        connect(socket, &QTcpSocket::bytesWritten, socket, resetIfSent);
    }
}

void HttpPeer::drip(QTcpSocket* socket, const QByteArray& start, const QByteArray& body, int ms) {
    socket->write(start);
    // Owned by the socket, so the dripping ends when the socket is deleted.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
        // For a body of "ab" the first two ticks send "a" and "b", and each later one a space.
        const qsizetype at = (*sent)++;
        socket->write(at < body.size() ? body.mid(at, 1) : QByteArray(" "));
    });
    timer->start(ms);
}
