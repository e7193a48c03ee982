#include "net/HttpService.h"

namespace Http {

namespace {

// Transfers wait on sockets, not on processors: a model call may wait minutes while a lookup runs
// beside it. The bound only stops a runaway caller.
constexpr int kMaxTransfers = 256;

Service* s_current = nullptr;

} // namespace

Service::Service()
    : m_previous(s_current)
    , m_globalInit(curl_global_init(CURL_GLOBAL_DEFAULT)) {
    m_pool.setMaxThreadCount(kMaxTransfers);
    s_current = this;
}

Service::~Service() {
    s_current = m_previous;
    m_closing = true;
    m_pool.waitForDone();
    if (m_globalInit == CURLE_OK) {
        curl_global_cleanup();
    }
}

Service* Service::current() {
    return s_current;
}

} // namespace Http
