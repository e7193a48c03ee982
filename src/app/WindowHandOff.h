#pragma once

#include "app/WindowRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;

// The window that holds a data folder listens for later starts of the window application for that
// folder: each hands its request over and ends. Only the user's own processes are heard (the socket
// is the user's alone and each peer's user is checked), and only a well-formed request of one line.
class WindowServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<WindowReply(const WindowRequest& request)>;

    explicit WindowServer(QString path);
    ~WindowServer() override;

    // Listens at the path; a socket left by a window that has ended is replaced, so call it only while
    // holding the data folder. False when it cannot listen.
    bool listen();
    // Listens at another path as well (the folder's own, once a late folder's path leads there); the
    // same holds as for listen(). True when it listens there, or did already.
    bool listenAlso(const QString& path);
    // Requests that came before the handler wait for it.
    void setHandler(Handler handler);
    void close();

private:
    struct Peer {
        QByteArray received;
        std::optional<WindowRequest> request;
    };
    void accept(QLocalServer& server);
    void read(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const WindowRequest& request);
    void drop(QLocalSocket* socket);

    QString m_path;
    QLocalServer m_server;
    std::vector<std::unique_ptr<QLocalServer>> m_more;
    Handler m_handler;
    QHash<QLocalSocket*, Peer> m_peers;
};

namespace WindowHandOff {
struct Sent {
    // False: no window listens at the path.
    bool reached = false;
    // Absent when a window took the request but gave no answer within the time.
    std::optional<WindowReply> reply;
};
// Hands the request to the window listening at the path and waits for its answer.
Sent send(const QString& path, const WindowRequest& request, int timeoutMs);
} // namespace WindowHandOff
