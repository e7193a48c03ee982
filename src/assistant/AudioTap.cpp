/*
 * Turns chunks of recorded bytes of any length into equal buffers: one call of feed may deliver
 * several buffers or none.
 */
#include "assistant/AudioTap.h"

#include <QAudioBuffer>

void AudioTap::install(int frames, const QAudioFormat& format, AudioInput::Tap tap) {
    m_tap = std::move(tap);
    m_format = format;
    m_bufferBytes = qsizetype(frames) * format.bytesPerFrame();
    m_pending.clear();
}

void AudioTap::remove() {
    m_tap = nullptr;
    m_pending.clear();
}

void AudioTap::feed(const QByteArray& bytes) {
    if (!m_tap || m_bufferBytes <= 0) {
        return;
    }
    m_pending += bytes;
    // The tap is tested again each round because the call below may have cleared it through
    // remove.
    while (m_tap && m_pending.size() >= m_bufferBytes) {
        const QAudioBuffer buffer(m_pending.left(m_bufferBytes), m_format);
        m_pending.remove(0, m_bufferBytes);
        // A copy: the tap may remove itself.
        const AudioInput::Tap tap = m_tap;
        tap(buffer);
    }
}
