#pragma once

// libcurl's global state and the threads of every transfer, held for the application's lifetime by
// its entry point. Its end cancels the transfers still running and joins their threads, so that
// each thread's TLS state is freed before the process exits.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace Http {

class Service {
public:
    // Transfers wait on sockets, not on processors: a model call may wait minutes while a lookup
    // runs beside it. The bound only stops a runaway caller.
    static constexpr int kMaxTransfers = 256;

    explicit Service(int maxTransfers = kMaxTransfers);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The latest alive (one made inside another's lifetime stands in for it until its end), or null
    // outside an application's lifetime.
    static Service* current();

    CURLcode globalInit() const { return m_globalInit; }
    // Set while the service ends: every transfer stops at its next progress call.
    const std::atomic<bool>& closing() const { return m_closing; }

    // Runs `task` on an idle thread of the service's, or on a new one while fewer than the bound
    // run; past the bound it waits for a thread to come free.
    void start(std::function<void()> task);

private:
    void work();

    Service* m_previous;
    CURLcode m_globalInit;
    std::atomic<bool> m_closing = false;
    const int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_ending = false;
};

} // namespace Http
