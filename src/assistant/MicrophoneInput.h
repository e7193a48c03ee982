#pragma once

// The default microphone through Qt Multimedia's QAudioSource, recording in the device's
// preferred format. A source that stops, fails or goes quiet while it records is told.

#include "assistant/AudioInput.h"
#include "assistant/AudioTap.h"
#include "assistant/SoundWatch.h"

#include <QAudio>
#include <QObject>

#include <memory>

class QAudioSource;

class MicrophoneInput : public AudioInput {
public:
    MicrophoneInput();
    ~MicrophoneInput() override;

    QAudioFormat format() const override;
    void installTap(int frames, Tap tap) override;
    void removeTap() override;
    std::optional<QString> start() override;
    void stop() override;
    void whenStopped(Stopped stopped) override { m_stopped = std::move(stopped); }

    // What a microphone that stopped by itself is told as.
    static QString disconnected();
    // Why a source in this state has stopped recording; nothing while it records or waits for sound.
    static std::optional<QString> stoppedBy(QAudio::State state, QAudio::Error error);

private:
    void stopped(const QString& reason);

    AudioTap m_tap;
    SoundWatch m_watch;
    Stopped m_stopped;
    std::unique_ptr<QAudioSource> m_source;
    int m_starts = 0;
    QObject m_context; // a late word about a source dies with the input
};
