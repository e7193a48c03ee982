#pragma once

// The default microphone through Qt Multimedia's QAudioSource, recording in the device's
// preferred format.

#include "assistant/AudioInput.h"
#include "assistant/AudioTap.h"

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

private:
    AudioTap m_tap;
    std::unique_ptr<QAudioSource> m_source;
};
