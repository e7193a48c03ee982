/*
 * Passes a window request between processes over a local socket and carries the reply back. send()
 * is the blocking client: connect, write one line, read one line. On the server, accept() admits a
 * peer, read() gathers bytes until a request decodes, and answer() runs the handler and writes the
 * reply. A peer stays in m_peers until it is answered or dropped, and read(), answer() and drop()
 * test that membership before they act on a socket.
 */
#include "app/WindowHandOff.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request is one short line; anything longer is no request.
constexpr qsizetype kMaxRequest = 4096;
// A peer that has not sent its line by then is dropped.
constexpr int kPeerDeadlineMs = 10000;

// The uid comes from the kernel, not from anything the peer sends; a failed call or a result of
// another size counts as a different user.
bool isSameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           size == sizeof(peer) && peer.uid == ::geteuid();
}

// A socket left by a window that has ended is replaced.
bool listenAt(QLocalServer& server, const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    if (server.listen(path)) {
        return true;
    }
    // A leftover socket file makes the first listen() fail, so it is removed and listening is
    // tried once more. Removal does not ask whether anyone still listens there.
    QLocalServer::removeServer(path);
    return server.listen(path);
}

} // namespace

WindowServer::WindowServer(QString path)
    : m_path(std::move(path)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] { accept(m_server); });
}

WindowServer::~WindowServer() {
    close();
}

bool WindowServer::listen() {
    return listenAt(m_server, m_path);
}

bool WindowServer::listenAlso(const QString& path) {
    if (path == m_path) {
        return m_server.isListening();
    }
    for (const std::unique_ptr<QLocalServer>& server : m_more) {
        if (server->serverName() == path) {
            return true;
        }
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!listenAt(*server, path)) {
        return false;
    }
    QLocalServer& listening = *server;
    // The server object is captured by reference: its address stays the same when the unique_ptr
    // moves into m_more.
    connect(&listening, &QLocalServer::newConnection, this, [this, &listening] { accept(listening); });
    m_more.push_back(std::move(server));
    return true;
}

void WindowServer::close() {
    m_handler = {};
    m_server.close();
    for (const std::unique_ptr<QLocalServer>& server : m_more) {
        server->close();
    }
    // The table is emptied before the sockets are aborted: abort() can emit disconnected(), and
    // drop() then finds nothing to remove.
    const QList<QLocalSocket*> sockets = m_peers.keys();
    m_peers.clear();
    for (QLocalSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

void WindowServer::setHandler(Handler handler) {
    m_handler = std::move(handler);
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it.value().request) {
            QPointer<QLocalSocket> socket = it.key();
            // Answered from the event loop, because answer() removes entries from m_peers and
            // would upset this iteration. By then the socket may be deleted or dropped, hence the
            // second look.
            QTimer::singleShot(0, this, [this, socket] {
                if (socket && m_peers.contains(socket) && m_peers[socket].request) {
                    answer(socket, *m_peers[socket].request);
                }
            });
        }
    }
}

void WindowServer::accept(QLocalServer& server) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        if (!isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_peers.insert(socket, Peer{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // The socket is the timer's context, so the timer dies with it, and for an answered peer
        // drop() does nothing. A decoded request still waiting for a handler is dropped at this
        // deadline too.
        QTimer::singleShot(kPeerDeadlineMs, socket, [this, socket] { drop(socket); });
    }
}

void WindowServer::read(QLocalSocket* socket) {
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || peer->request) {
        return;
    }
    // Takes at most one byte beyond the limit in total: 4096 bytes without a newline still wait
    // for more, but the 4097th must be that newline or the peer is dropped.
    peer->received += socket->read(kMaxRequest + 1 - peer->received.size());
    const qsizetype end = peer->received.indexOf('\n');
    if (end < 0) {
        if (peer->received.size() > kMaxRequest) {
            drop(socket);
        }
        return;
    }
    // Nothing may follow the line.
    if (end != peer->received.size() - 1 || socket->bytesAvailable() > 0) {
        drop(socket);
        return;
    }
    peer->request = WindowRequest::decoded(peer->received);
    if (!peer->request) {
        drop(socket);
        return;
    }
    if (m_handler) {
        answer(socket, *peer->request);
    }
}

void WindowServer::answer(QLocalSocket* socket, const WindowRequest& request) {
    const WindowReply reply = m_handler(request);
    if (!m_peers.contains(socket)) {
        return;
    }
    // Taken out first, so that the drop() bound to disconnected() does not abort the socket while
    // the reply is leaving.
    m_peers.remove(socket);
    // Ends once the answer has left (disconnected() follows the last byte).
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(WindowReplies::encoded(reply));
    socket->flush();
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState) {
        socket->deleteLater();
    }
}

void WindowServer::drop(QLocalSocket* socket) {
    if (m_peers.remove(socket) == 0) {
        return;
    }
    socket->abort();
    socket->deleteLater();
}

namespace WindowHandOff {

Sent send(const QString& path, const WindowRequest& request, int timeoutMs) {
    if (path.isEmpty()) {
        return {};
    }
    // One deadline covers all three waits: of 1000 ms, a connect that takes 300 leaves 700 for
    // writing and reading.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return {};
    }
    Sent sent{true, std::nullopt};
    socket.write(request.encoded());
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return sent;
    }
    QByteArray reply;
    // The longest reply is 18 bytes, so reading stops once more than 64 have come without a
    // newline. A partial reply decodes to none.
    while (!reply.contains('\n') && reply.size() <= 64) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        reply += socket.readAll();
    }
    sent.reply = WindowReplies::decoded(reply);
    return sent;
}

} // namespace WindowHandOff
