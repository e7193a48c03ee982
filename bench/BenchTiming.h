#pragma once

// Timing for the benchmarks, in milliseconds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <ctime>

inline double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The processor time this thread has used; on a busy machine wall times also hold the waits for a
// processor, this does not.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median wall time of `work(run)` run `runs` times; the events each run queues are processed
// inside its time.
inline double medianMs(int runs, const std::function<void(int run)>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work(run);
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(std::move(times));
}

// The size the window benchmarks show their screens at.
template <typename Screen> void showAtBenchSize(Screen& screen) {
    screen.resize(1100, 700);
    screen.show();
}

// A new `Screen` per run, shown at the benchmarks' size and painted once.
template <typename Screen, typename... Args> double showMs(int runs, Args&... args) {
    return medianMs(runs, [&](int) {
        Screen screen(args...);
        showAtBenchSize(screen);
        screen.repaint();
    });
}
