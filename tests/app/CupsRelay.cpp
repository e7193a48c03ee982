/*
 * One thread polls the listener, a wake pipe and both sockets of each open pair, and forwards what
 * it reads on one socket to the other. The constructor opens the sockets and the pipe before it
 * starts that thread, which alone touches the pairs. Client bytes are searched for the marker on
 * their way, and the action runs between a read and its send. The destructor writes to the pipe to
 * end the loop and joins the thread before it closes the descriptors.
 */
#include "CupsRelay.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL a peer that
        // has gone would raise SIGPIPE and end the whole test process.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

// One client's connection and the relay's own to the server.
struct Pair {
    int client = -1;
    int server = -1;
    QByteArray tail;     // the client's last bytes, so a marker split between reads is still found
    bool marked = false; // the client has sent the marker
};

void closePair(Pair& pair) {
    ::close(pair.client);
    ::close(pair.server);
    // The -1 tells run() to skip the pair for the rest of the pass and then erase it, so no
    // descriptor is closed twice.
    pair.client = pair.server = -1;
}

} // namespace

CupsRelay::CupsRelay(int serverPort, QByteArray marker, std::function<void()> action, Then then, At at)
    : m_serverPort(serverPort)
    , m_marker(std::move(marker))
    , m_action(std::move(action))
    , m_then(then)
    , m_at(at) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose, and getsockname reads the choice back. Any failure leaves
    // m_port 0 and no thread running.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

CupsRelay::~CupsRelay() {
    if (m_thread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        // Until the join the thread may still poll these descriptors, or close the listener and
        // set it to -1.
        m_thread.join();
    }
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString CupsRelay::address() const {
    return m_port == 0 ? QString() : QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void CupsRelay::run() {
    std::vector<Pair> pairs;
    bool refusing = false;
    for (;;) {
        // Rebuilt each pass: the wake pipe at 0, the listener at 1 unless refusing, then two
        // entries per pair. With the listener, pair 1 has entries 4 and 5.
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
        if (!refusing) {
            watched.push_back({m_listener, POLLIN, 0});
        }
        for (const Pair& pair : pairs) {
            watched.push_back({pair.client, POLLIN, 0});
            watched.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            break;
        }
        std::size_t next = 1;
        // Counted before the accept, as a pair added below has no entries in watched until the
        // next pass.
        const std::size_t polled = pairs.size();
        if (!refusing && (watched[next++].revents & POLLIN)) {
            Pair pair;
            pair.client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            pair.server = pair.client >= 0 ? connectTo(m_serverPort) : -1;
            if (pair.server >= 0) {
                pairs.push_back(pair);
            } else if (pair.client >= 0) {
                ::close(pair.client);
            }
        }
        for (std::size_t i = 0; i < polled; ++i, next += 2) {
            Pair& pair = pairs[i];
            for (const bool fromClient : {true, false}) {
                const pollfd& ready = watched[fromClient ? next : next + 1];
                // The client's half may have just closed the pair, and then the server's entry
                // holds a closed descriptor.
                if (pair.client < 0 || ready.revents == 0) {
                    continue;
                }
                char buffer[65536];
                const ssize_t got = ::recv(ready.fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    closePair(pair);
                    continue;
                }
                if (fromClient && !acted() && !pair.marked) {
                    pair.tail += QByteArray(buffer, got);
                    pair.marked = pair.tail.contains(m_marker);
                    // Trimmed only after the search. For marker "abcd" read as "xxab" and "cdyy",
                    // the tail "xxab" grows to "xxabcdyy" and matches.
                    pair.tail = pair.tail.right(m_marker.size());
                }
                // With At::Marker this holds on a client read, with At::Answer on a read from the
                // same pair's server.
                if (!acted() && pair.marked && fromClient == (m_at == At::Marker)) {
                    m_action();
                    // Release pairs with the acquire in acted(): a thread that sees true also sees
                    // what the action wrote.
                    m_acted.store(true, std::memory_order_release);
                    if (m_then != Then::Relay) {
                        if (m_then == Then::Refuse) {
                            refusing = true;
                            ::close(m_listener);
                            m_listener = -1;
                        }
                        // This includes a pair accepted in this pass. The break leaves only the
                        // inner loop, and the remaining pairs are skipped by their -1.
                        for (Pair& each : pairs) {
                            if (each.client >= 0) {
                                closePair(each);
                            }
                        }
                        break;
                    }
                }
                if (!sendAll(fromClient ? pair.server : pair.client, buffer, got)) {
                    closePair(pair);
                }
            }
        }
        // Erased only after the loop, since the indexes must match watched during it.
        std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0; });
    }
    for (Pair& pair : pairs) {
        closePair(pair);
    }
}

bool portClosed(int port, int ms) {
    const QDeadlineTimer deadline(ms);
    for (;;) {
        const int fd = connectTo(port);
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        // Checked after an attempt, so even 0 ms gives one try.
        if (deadline.hasExpired()) {
            return false;
        }
        ::usleep(20000);
    }
}
