/*
 * Compares the count Http::bytesReadFrom gives for a socket with the bytes really read from a
 * loopback connection. One thread drives both ends, so the order matters: connect, send, wait
 * until the kernel has queued everything at the reader, then read in two parts and compare after
 * each.
 */
#include "net/ConnectionBytes.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of one loopback TCP connection.
class LoopbackConnection {
public:
    // Port 0 lets the kernel pick a free port, which getsockname() reads back into the address for
    // connect(). The kernel completes the handshake from the backlog before accept4() is called,
    // so connect() does not hang this single thread. A failed step leaves at least one end at -1,
    // which connected() reports.
    LoopbackConnection() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(m_reader, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_writer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        if (listener >= 0) {
            ::close(listener);
        }
    }
    ~LoopbackConnection() {
        for (const int end : {m_reader, m_writer}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool connected() const { return m_reader >= 0 && m_writer >= 0; }
    int reader() const { return m_reader; }
    int writer() const { return m_writer; }

    // Whether `bytes` wait unread at the reader's end within the deadline.
    bool waiting(int bytes) const {
        const QDeadlineTimer deadline(30000);
        int queued = 0;
        // poll() returns at once when anything is queued, so its 10 ms pace the loop only while
        // the queue is empty.
        while (::ioctl(m_reader, SIOCINQ, &queued) == 0 && queued < bytes && !deadline.hasExpired()) {
            pollfd readable{m_reader, POLLIN, 0};
            ::poll(&readable, 1, 10);
        }
        // An exact match: more bytes than expected fail as well.
        return queued == bytes;
    }

private:
    int m_reader = -1;
    int m_writer = -1;
};

qint64 readSome(int socket, qsizetype bytes) {
    QByteArray into(bytes, '\0');
    // Without MSG_WAITALL a read could return early with fewer bytes, and the exact counts in the
    // test would not hold.
    return ::recv(socket, into.data(), size_t(bytes), MSG_WAITALL);
}

} // namespace

// Bytes the kernel took in but nobody read yet are not counted: a peer that sends fast is not
// taken for one that sends more than its answers.
TEST(ConnectionBytes, CountsWhatWasReadNotWhatWaitsInTheQueue) {
    const LoopbackConnection connection;
    ASSERT_TRUE(connection.connected());
    const QByteArray sent(64 * 1024, 'x');
    // Nothing reads yet, so all 65536 bytes must fit in the kernel's buffers for this blocking
    // send to return.
    ASSERT_EQ(::send(connection.writer(), sent.constData(), size_t(sent.size()), 0), sent.size());
    ASSERT_TRUE(connection.waiting(int(sent.size())));
    EXPECT_EQ(Http::bytesReadFrom(connection.reader()), 0);

    ASSERT_EQ(readSome(connection.reader(), 1000), 1000);
    EXPECT_EQ(Http::bytesReadFrom(connection.reader()), 1000);
    // The count is cumulative: 1000 and then 64536 more make 65536.
    ASSERT_EQ(readSome(connection.reader(), sent.size() - 1000), sent.size() - 1000);
    EXPECT_EQ(Http::bytesReadFrom(connection.reader()), sent.size());

    // Not a TCP socket: the kernel does not tell.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(Http::bytesReadFrom(pipeEnds[0]), -1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}
