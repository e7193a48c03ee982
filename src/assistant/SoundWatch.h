#pragma once

// Tells when an input that should deliver sound has delivered none for a second. The time is
// counted in turns of the event loop as well: a loop held up by other work delays the sound and
// the watch alike, so it is never taken for a silent input.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

class SoundWatch {
public:
    static constexpr int silentMs = 1000;

    SoundWatch();

    // Watches from now on; `silent` is called once, unless sound comes in time each time.
    void start(std::function<void()> silent);
    void stop();
    // Sound came.
    void heard();

private:
    void check();

    QTimer m_timer;
    QElapsedTimer m_since;
    int m_quietChecks = 0;
    std::function<void()> m_silent;
};
