#include "net/HttpService.h"

namespace Http {

namespace {

Service* s_current = nullptr;

} // namespace

Service::Service(int maxTransfers)
    : m_previous(s_current)
    , m_globalInit(curl_global_init(CURL_GLOBAL_DEFAULT))
    , m_maxThreads(std::max(1, maxTransfers)) {
    s_current = this;
}

Service::~Service() {
    s_current = m_previous;
    m_closing = true;
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    // Joined, not only waited for: a thread's own clean-up (OpenSSL's state for it) runs after its
    // last task returns, and must be over before libcurl and the process end.
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    if (m_globalInit == CURLE_OK) {
        curl_global_cleanup();
    }
}

Service* Service::current() {
    return s_current;
}

void Service::start(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_idle >= int(m_tasks.size()) || int(m_threads.size()) >= m_maxThreads) {
        lock.unlock();
        m_wake.notify_one();
        return;
    }
    m_threads.emplace_back([this] { work(); });
}

void Service::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
        --m_idle;
        if (m_tasks.empty()) {
            return; // ending, with nothing left to run
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace Http
