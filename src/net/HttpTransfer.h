#pragma once

// One request carried out with libcurl's easy interface, blocking the calling (worker) thread.

#include "net/Http.h"

#include <QDeadlineTimer>

#include <atomic>

namespace Http {

// Either ends the transfer early, with an error: its caller gone, or the application ending.
struct Stops {
    const std::atomic<bool>& cancelled;
    const std::atomic<bool>& closing;
};

// Ends with a time-out at `deadline`, counted from the request's sending.
Outcome transfer(const Request& request, QDeadlineTimer deadline, Stops stops);

} // namespace Http
