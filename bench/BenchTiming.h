#pragma once

// The median wall time of repeated work, in milliseconds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// Runs `work(run)` `runs` times; the events each run queues are processed inside its time.
inline double medianMs(int runs, const std::function<void(int run)>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work(run);
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
