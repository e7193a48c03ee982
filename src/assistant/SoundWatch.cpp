#include "assistant/SoundWatch.h"

namespace {

constexpr int kCheckMs = 100;

} // namespace

SoundWatch::SoundWatch() {
    m_timer.setInterval(kCheckMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
}

void SoundWatch::start(std::function<void()> silent) {
    m_silent = std::move(silent);
    heard();
    m_timer.start();
}

void SoundWatch::stop() {
    m_timer.stop();
    m_silent = nullptr;
}

void SoundWatch::heard() {
    m_since.start();
    m_quietChecks = 0;
}

// Silent only after a second and as many checks as fit in it: late checks come together, and the
// sound held up with them comes between them.
void SoundWatch::check() {
    ++m_quietChecks;
    if (m_quietChecks * kCheckMs < silentMs || m_since.elapsed() < silentMs) {
        return;
    }
    const std::function<void()> silent = std::move(m_silent);
    stop();
    if (silent) {
        silent();
    }
}
