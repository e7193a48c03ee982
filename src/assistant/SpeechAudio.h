#pragma once

// Turns what a microphone records (any rate, integer or float samples, any number of channels)
// into the mono 16-bit samples a speech model takes, at the model's rate. The channels are
// averaged; the rate is changed by libsoxr.

#include <QAudioFormat>
#include <QByteArray>

#include <vector>

struct soxr;

class SpeechAudio {
public:
    explicit SpeechAudio(double outputRate);
    ~SpeechAudio();
    SpeechAudio(const SpeechAudio&) = delete;
    SpeechAudio& operator=(const SpeechAudio&) = delete;

    // Appends the samples of `bytes`, whole frames in `format`, to `out`; what the resampler holds
    // back comes with the next bytes or flush(). A new format starts the resampler over.
    void convert(const QByteArray& bytes, const QAudioFormat& format, std::vector<qint16>& out);
    // Appends what the resampler holds back and starts it over.
    void flush(std::vector<qint16>& out);
    // Forgets what the resampler holds.
    void reset();

private:
    void process(const float* in, size_t frames, std::vector<qint16>& out);

    double m_outputRate;
    QAudioFormat m_format;
    soxr* m_resampler = nullptr;
    std::vector<float> m_mono;
};
