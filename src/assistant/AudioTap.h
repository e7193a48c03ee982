#pragma once

// Cuts the bytes an input records into buffers of a fixed number of whole frames and hands each
// to the tap; what is short of a whole buffer waits for more bytes.

#include "assistant/AudioInput.h"

#include <QAudioFormat>
#include <QByteArray>

class AudioTap {
public:
    void install(int frames, const QAudioFormat& format, AudioInput::Tap tap);
    // Drops the tap and the bytes that wait.
    void remove();
    // Without a tap the bytes are dropped.
    void feed(const QByteArray& bytes);

private:
    AudioInput::Tap m_tap;
    QAudioFormat m_format;
    qsizetype m_bufferBytes = 0;
    QByteArray m_pending;
};
