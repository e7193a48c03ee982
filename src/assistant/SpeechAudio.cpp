/*
 * Averages recorded frames into mono float samples and passes them through a soxr stream that
 * gives 16-bit output. The stream is made by the first convert() and kept between calls, since it
 * carries samples over from one block to the next. m_format is set while a resampler exists, and
 * process() relies on both. flush() drains the stream at the end of the sound and readies it for
 * new input.
 */
#include "assistant/SpeechAudio.h"

#include <cmath>

#include <soxr.h>

SpeechAudio::SpeechAudio(double outputRate)
    : m_outputRate(outputRate) {}

SpeechAudio::~SpeechAudio() {
    reset();
}

void SpeechAudio::reset() {
    if (m_resampler) {
        soxr_delete(m_resampler);
        m_resampler = nullptr;
    }
    m_format = QAudioFormat();
}

void SpeechAudio::convert(const QByteArray& bytes, const QAudioFormat& format, std::vector<qint16>& out) {
    const int bytesPerFrame = format.bytesPerFrame();
    if (!format.isValid() || bytesPerFrame <= 0 || format.sampleRate() <= 0) {
        return;
    }
    // A changed format drops what the old resampler still held; a failed creation leaves none, so
    // the next call tries again.
    if (!m_resampler || format != m_format) {
        reset();
        soxr_error_t error = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        // Dither would make the same sound give other samples each time.
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_resampler = soxr_create(format.sampleRate(), m_outputRate, 1, &error, &io, &quality, nullptr);
        if (error || !m_resampler) {
            reset();
            return;
        }
        m_format = format;
    }
    const int channels = format.channelCount();
    const int bytesPerSample = format.bytesPerSample();
    // An incomplete frame at the end of the bytes is left out.
    const qsizetype frames = bytes.size() / bytesPerFrame;
    m_mono.resize(size_t(frames));
    const char* data = bytes.constData();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel) {
            sum += format.normalizedSampleValue(data + frame * bytesPerFrame + channel * bytesPerSample);
        }
        m_mono[size_t(frame)] = sum / float(channels);
    }
    process(m_mono.data(), size_t(frames), out);
}

void SpeechAudio::flush(std::vector<qint16>& out) {
    if (m_resampler) {
        process(nullptr, 0, out);
        // A drained soxr stream takes no new input until it is cleared.
        soxr_clear(m_resampler);
    }
}

// With no input, the resampler gives out the samples it holds back.
void SpeechAudio::process(const float* in, size_t frames, std::vector<qint16>& out) {
    const double ratio = m_outputRate / double(m_format.sampleRate());
    // The spare places let a call that leaves some unfilled count as drained: 480 frames from 48
    // kHz to 16 kHz get 160 + 256 = 416.
    const size_t room = size_t(std::ceil(double(frames) * ratio)) + 256;
    size_t done = 0;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + room);
        size_t used = 0;
        size_t made = 0;
        const soxr_error_t error = soxr_process(m_resampler, in ? in + done : nullptr, in ? frames - done : 0,
                                                &used, out.data() + start, room, &made);
        out.resize(start + made);
        done += used;
        if (used == 0 && made == 0) {
            return;
        }
        // A full buffer may mean more output is waiting, so the loop then goes round again.
        if (error || (in && done >= frames && made < room) || (!in && made < room)) {
            return;
        }
    }
}
