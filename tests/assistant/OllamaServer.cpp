#include "OllamaServer.h"

#include <QTimer>

#include <memory>

OllamaServer::OllamaServer() {
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

QString OllamaServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void OllamaServer::serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headEnd + 4 + length) {
            return;
        }
        request.body = buffer->mid(headEnd + 4, length);
        m_requests.append(request);
        const Answer answer = m_answers.isEmpty() ? Answer{500, "no answer queued", false, false, 0, {}}
                                                  : m_answers.takeFirst();
        if (answer.held) {
            m_heldSocket = socket;
            m_heldAnswer = answer;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (m_heldSocket == socket) {
                    ++m_abandoned;
                    m_heldSocket = nullptr;
                }
            });
            return;
        }
        if (answer.endless) {
            sendEndlessly(socket, answer);
        } else if (answer.dripMs > 0) {
            drip(socket, answer);
        } else {
            send(socket, answer);
        }
    });
}

namespace {

const QByteArray kOpenHead =
    "HTTP/1.1 200 Answer\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";

} // namespace

void OllamaServer::sendEndlessly(QTcpSocket* socket, const Answer& answer) {
    const bool head = !answer.endlessHead.isEmpty();
    socket->write(head ? QByteArray("HTTP/1.1 200 Answer\r\n") : kOpenHead + answer.body);
    const QByteArray chunk = head ? answer.endlessHead.repeated(256 * 1024 / answer.endlessHead.size())
                                  : QByteArray(256 * 1024, ' ');
    // Keeps about a megabyte queued: enough to saturate the client, little for the server itself.
    const auto topUp = [this, socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20)) {
            socket->write(chunk);
            m_endlessBytesSent += chunk.size();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

void OllamaServer::drip(QTcpSocket* socket, const Answer& answer) {
    socket->write(kOpenHead);
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, body = answer.body, sent] {
        const qsizetype at = (*sent)++;
        socket->write(at < body.size() ? body.mid(at, 1) : QByteArray(" "));
    });
    timer->start(answer.dripMs);
}

void OllamaServer::release() {
    if (QTcpSocket* socket = m_heldSocket) {
        m_heldSocket = nullptr;
        send(socket, m_heldAnswer);
    }
}

void OllamaServer::send(QTcpSocket* socket, const Answer& answer) {
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                  " Answer\r\nContent-Type: application/json\r\n" + "Content-Length: " +
                  QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
    socket->disconnectFromHost();
}
