/*
 * Works out how much of a TCP stream the program has consumed: with 5000 bytes received and 1200
 * still queued, 3800.
 */
#include "net/ConnectionBytes.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace Http {

qint64 bytesReadFrom(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    int waiting = 0;
    // A kernel with a shorter tcp_info returns a smaller size, leaving the counter unfilled.
    const bool told = getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                      size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received &&
                      ioctl(socket, SIOCINQ, &waiting) == 0;
    return told ? qint64(info.tcpi_bytes_received) - waiting : -1;
}

} // namespace Http
