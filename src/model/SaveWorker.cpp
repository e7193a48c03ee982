/*
 * Runs saves on one background thread and reports their outcomes on the owner's thread. post()
 * fills a single waiting slot, run() empties it, and deliver() hands over the last outcome. The
 * mutex guards the slot, the flags and the outcome, but is held neither during a save nor during a
 * report.
 */
#include "model/SaveWorker.h"

#include <QMetaObject>
#include <utility>

SaveWorker::SaveWorker(Report report)
    : m_report(std::move(report)) {}

SaveWorker::~SaveWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.reset();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SaveWorker::post(Save save, quint64 changes) {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = Posted{std::move(save), changes};
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_all();
}

void SaveWorker::wait() {
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_waiting && !m_running; });
    }
    deliver();
}

void SaveWorker::dropWaiting() {
    const std::lock_guard lock(m_mutex);
    m_waiting.reset();
    if (!m_running) {
        m_idle.notify_all();
    }
}

void SaveWorker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting || m_stopping; });
        if (m_stopping) {
            return;
        }
        Posted posted = std::move(*m_waiting);
        // Moving from an optional leaves it engaged, so without the reset the loop would take the
        // emptied save again.
        m_waiting.reset();
        m_running = true;
        lock.unlock();
        Result<Ok, QString> outcome = posted.save();
        posted.save = nullptr; // its copy of the database goes here, off the window's thread
        lock.lock();
        m_running = false;
        m_finished = Outcome{std::move(outcome), posted.changes};
        if (!m_waiting) {
            m_idle.notify_all();
        }
        // Must be queued: a direct call would lock m_mutex again while this thread holds it.
        QMetaObject::invokeMethod(
            &m_receiver, [this] { deliver(); }, Qt::QueuedConnection);
    }
}

void SaveWorker::deliver() {
    std::optional<Outcome> finished;
    {
        const std::lock_guard lock(m_mutex);
        // A newer save still to come says more than this one.
        if (m_waiting || m_running) {
            return;
        }
        // If saves with 5 and then 7 changes finish before delivery, only 7 is reported; the
        // second queued call finds nothing.
        finished = std::exchange(m_finished, std::nullopt);
    }
    if (finished) {
        m_report(finished->outcome, finished->changes);
    }
}
