#pragma once

// What a TCP connection has brought in, as the kernel counts it.

#include <QtGlobal>

namespace Http {

// The bytes read from a connected TCP socket so far: what the kernel took in, less what still
// waits in its queue. -1 when the kernel does not tell (not a TCP socket).
qint64 bytesReadFrom(int socket);

} // namespace Http
