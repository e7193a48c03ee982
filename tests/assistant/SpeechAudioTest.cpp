/*
 * Feeds synthesized tones in many microphone formats to a converter and checks the 16-bit mono
 * samples that come out. One helper builds a second of sound as raw bytes, another cuts it into
 * slices, passes them to a single converter in order and flushes it last, so that the samples
 * still held back are counted too. The cases compare the result with a computed sine or with the
 * output of another converter fed the same sound, where equality has to be exact.
 */
#include "assistant/SpeechAudio.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// 440 Hz lies far below 4000 Hz, half of the lowest rate tested, so each of the rates can carry
// the tone.
constexpr double kTone = 440.0;
constexpr double kOutputRate = 16000.0;

QAudioFormat formatOf(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sample);
    return format;
}

// A second of a tone, louder on the first channel; the channels average to half of full scale.
QByteArray tone(const QAudioFormat& format) {
    const int channels = format.channelCount();
    const int frames = format.sampleRate();
    QByteArray bytes(qsizetype(frames) * format.bytesPerFrame(), '\0');
    char* out = bytes.data();
    for (int frame = 0; frame < frames; ++frame) {
        const double wave = std::sin(2 * std::numbers::pi * kTone * frame / format.sampleRate());
        for (int channel = 0; channel < channels; ++channel) {
            // 0.8 and 0.2 average to 0.5, the level of the one-channel tone, so one expected sine
            // serves both channel counts. Taking one channel alone or adding the two would give
            // another level.
            const double level = channels == 1 ? 0.5 : (channel == 0 ? 0.8 : 0.2);
            const double value = level * wave;
            switch (format.sampleFormat()) {
            // Unsigned samples are centred on 128: a value of 0.8 gives 230 and -0.8 gives 26, so
            // nothing wraps.
            case QAudioFormat::UInt8:
                *reinterpret_cast<quint8*>(out) = quint8(std::lround(128 + value * 127));
                break;
            case QAudioFormat::Int16:
                qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), out);
                break;
            case QAudioFormat::Int32:
                qToLittleEndian<qint32>(qint32(std::llround(value * 2147483647.0)), out);
                break;
            case QAudioFormat::Float: {
                const float sample = float(value);
                // Copied byte by byte, as a char buffer is not to be written through a float
                // pointer.
                memcpy(out, &sample, sizeof sample);
                break;
            }
            default:
                break;
            }
            out += format.bytesPerSample();
        }
    }
    return bytes;
}

std::vector<qint16> convertInPieces(SpeechAudio& audio, const QByteArray& bytes, const QAudioFormat& format,
                                    int framesPerPiece) {
    std::vector<qint16> out;
    // A piece holds whole frames, so no sample is split: 7 frames of two float channels are 56
    // bytes. The format must have a frame size above zero, or the loop would not advance.
    const qsizetype piece = qsizetype(framesPerPiece) * format.bytesPerFrame();
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        // mid() stops at the end of the bytes, so the last piece may be short: 48000 frames in
        // pieces of 1024 leave 896.
        audio.convert(bytes.mid(at, piece), format, out);
    }
    audio.flush(out);
    return out;
}

} // namespace

TEST(SpeechAudioTest, AnyMicrophoneFormatBecomesTheToneInMono16BitAtTheModelsRate) {
    for (const int rate : {8000, 16000, 22050, 44100, 48000, 96000}) {
        for (const int channels : {1, 2}) {
            for (const QAudioFormat::SampleFormat sample :
                 {QAudioFormat::UInt8, QAudioFormat::Int16, QAudioFormat::Int32, QAudioFormat::Float}) {
                const QAudioFormat format = formatOf(rate, channels, sample);
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, " << channels << " channels, format " << sample);
                const QByteArray bytes = tone(format);
                SpeechAudio audio(kOutputRate);
                const std::vector<qint16> out = convertInPieces(audio, bytes, format, 1024);
                // The input lasts one second at each rate, so 16000 samples are due, give or take
                // two for rounding.
                EXPECT_NEAR(double(out.size()), kOutputRate, 2.0);
                // Away from the edges, where the filter starts and ends, the tone is where it was.
                // 8-bit samples are a step of 1/128 apart.
                const double tolerance = sample == QAudioFormat::UInt8 ? 655 : 40;
                double worst = 0;
                // 160 samples are 10 ms at the output rate. The bound adds to n instead of
                // subtracting from the size, which is unsigned and would wrap for a short result.
                for (size_t n = 160; n + 160 < out.size(); ++n) {
                    const double expected =
                        0.5 * 32767 * std::sin(2 * std::numbers::pi * kTone * double(n) / kOutputRate);
                    worst = std::max(worst, std::abs(double(out[n]) - expected));
                }
                EXPECT_LT(worst, tolerance);
            }
        }
    }
}

// The sound comes in buffers of any size; the samples are those of the whole sound converted at once.
TEST(SpeechAudioTest, PiecesOfAnySizeGiveTheSamplesOfTheWhole) {
    const QAudioFormat format = formatOf(48000, 2, QAudioFormat::Float);
    const QByteArray bytes = tone(format);
    SpeechAudio whole(kOutputRate);
    // As many frames as the rate make one piece of the whole second.
    const std::vector<qint16> expected = convertInPieces(whole, bytes, format, format.sampleRate());
    for (const int frames : {1, 7, 333, 1024, 4096}) {
        SCOPED_TRACE(frames);
        SpeechAudio audio(kOutputRate);
        EXPECT_EQ(convertInPieces(audio, bytes, format, frames), expected);
    }
}

// A new format, a reset or a flush starts over: what follows is converted as by a new converter.
TEST(SpeechAudioTest, ANewFormatOrAResetStartsOver) {
    const QAudioFormat first = formatOf(44100, 2, QAudioFormat::Int16);
    const QAudioFormat second = formatOf(48000, 1, QAudioFormat::Float);
    SpeechAudio fresh(kOutputRate);
    const std::vector<qint16> expected = convertInPieces(fresh, tone(second), second, 1024);
    enum class Then { Nothing, Reset, Flush };
    const struct {
        const char* what;
        QAudioFormat earlier;
        Then then;
    } cases[] = {
        {"new format", first, Then::Nothing},
        {"reset", second, Then::Reset},
        {"flush", second, Then::Flush},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeechAudio audio(kOutputRate);
        std::vector<qint16> before;
        // 3000 frames leave the converter in the middle of a sound. Whatever it still held of them
        // would show in the samples compared below.
        audio.convert(tone(c.earlier).left(3000 * c.earlier.bytesPerFrame()), c.earlier, before);
        if (c.then == Then::Reset) {
            audio.reset();
        } else if (c.then == Then::Flush) {
            // The tail of the earlier sound goes to its own vector and stays out of the
            // comparison.
            audio.flush(before);
        }
        EXPECT_EQ(convertInPieces(audio, tone(second), second, 1024), expected);
    }
}

TEST(SpeechAudioTest, BytesOfNoFormatAreDropped) {
    SpeechAudio audio(kOutputRate);
    std::vector<qint16> out;
    audio.convert(QByteArray(4000, '\1'), QAudioFormat(), out);
    // The sample type is valid here but the rate is zero, which gives nothing to convert from. The
    // flush afterwards has to find nothing held from either call.
    audio.convert(QByteArray(4000, '\1'), formatOf(0, 1, QAudioFormat::Int16), out);
    audio.flush(out);
    EXPECT_TRUE(out.empty());
}
