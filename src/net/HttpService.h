#pragma once

// libcurl's global state and the threads of every transfer, held for the application's lifetime by
// its entry point. Its end cancels the transfers still running and waits for their threads, so that
// each thread's TLS state is freed before the process exits.

#include <QThreadPool>

#include <atomic>

#include <curl/curl.h>

namespace Http {

class Service {
public:
    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The latest alive (one made inside another's lifetime stands in for it until its end), or null
    // outside an application's lifetime.
    static Service* current();

    CURLcode globalInit() const { return m_globalInit; }
    // Set while the service ends: every transfer stops at its next progress call.
    const std::atomic<bool>& closing() const { return m_closing; }
    QThreadPool& pool() { return m_pool; }

private:
    Service* m_previous;
    CURLcode m_globalInit;
    std::atomic<bool> m_closing = false;
    QThreadPool m_pool;
};

} // namespace Http
