#pragma once

// One request carried out with libcurl's easy interface, blocking the calling (worker) thread.

#include "net/Http.h"

#include <atomic>

namespace Http {

// Ends early, with an error, once `cancelled` is set.
Outcome transfer(const Request& request, const std::atomic<bool>& cancelled);

} // namespace Http
