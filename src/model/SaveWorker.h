#pragma once

#include "model/Result.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// One thread that runs saves one after the other, in the order they were posted; a save that has
// not started yet gives way to the one posted after it. What a save returns (the reason it failed,
// or nothing) comes back on the thread that made the worker, with the number of changes that save
// holds.
class SaveWorker {
public:
    using Save = std::function<Result<Ok, QString>()>;
    // Gets the outcome of the newest save that finished since the last report, and the changes it
    // was posted with.
    using Report = std::function<void(const Result<Ok, QString>& outcome, quint64 changes)>;

    explicit SaveWorker(Report report);
    // Finishes the save under way and drops one that has not started; nothing more is reported.
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // `changes`: how many changes the save holds; its report gives them back.
    void post(Save save, quint64 changes);
    // Blocks until no save is waiting or under way, then reports what finished.
    void wait();
    // Drops the save that has not started, if any, unreported: the caller saves newer data itself.
    void dropWaiting();

private:
    void run();
    // Reports the newest outcome not yet reported, if any.
    void deliver();

    Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake; // a save was posted, or the worker is to stop
    std::condition_variable m_idle; // the worker has nothing waiting or under way
    struct Posted {
        Save save;
        quint64 changes = 0;
    };
    struct Outcome {
        Result<Ok, QString> outcome;
        quint64 changes = 0;
    };
    std::optional<Posted> m_waiting;
    bool m_running = false;
    bool m_stopping = false;
    // The newest finished save's outcome, until it is reported.
    std::optional<Outcome> m_finished;
    // Receives the worker's calls to deliver(); its end drops those not yet run.
    QObject m_receiver;
    std::thread m_thread;
};
