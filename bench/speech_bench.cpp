// The on-device speech engine with Debian's whole English model (its language model is of the size
// of a Russian one): the real-time factor of decoding sound as a microphone gives it (48 kHz float
// stereo, 1024 frames a buffer), and the time from the end of a stretch of speech to its final
// result when the sound comes in real time. The engine calls a stretch over after half a second
// without speech, so that time is shown with and without that wait.

#include "SpeechFixtures.h"
#include "assistant/SpeechDecoder.h"
#include "assistant/SpeechModelCheck.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPauseSeconds = 0.5;
constexpr int kRuns = 5;

// What the engine said, stamped on its thread.
class Heard {
public:
    SpeechDecoder::Sink sink() {
        return [this](const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error) {
            const std::lock_guard lock(m_mutex);
            if (result && !result->isFinal) {
                return;
            }
            m_ended = true;
            m_at = Clock::now();
            m_text = result ? result->text : QStringLiteral("(%1)").arg(error->description);
            m_wake.notify_all();
        };
    }
    // The time of the final answer and its text.
    std::pair<Clock::time_point, QString> wait() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ended; });
        return {m_at, m_text};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ended = false;
    Clock::time_point m_at;
    QString m_text;
};

std::vector<QByteArray> buffers(const QByteArray& sound) {
    const qsizetype size = 1024 * SpeechFixtures::microphoneFormat().bytesPerFrame();
    std::vector<QByteArray> out;
    for (qsizetype at = 0; at < sound.size(); at += size) {
        out.push_back(sound.mid(at, size));
    }
    return out;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The processor time of the whole process: the window's thread waits, so this is the engine's.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    // The verdicts of the model's check go to a cache of the bench's own, so that the load below is
    // checked as a first start's is.
    const QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    SpeechModelCheck::setProgram(QStringLiteral(ZARNIK_BINARY));
    QCoreApplication app(argc, argv);
    const EnglishModel english(EnglishModel::Words::All);
    const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(english.path());
    if (!english.isValid() || !model || !model->ok()) {
        std::fprintf(stderr, "no English model (pocketsphinx-en-us)\n");
        return 1;
    }
    const QAudioFormat format = SpeechFixtures::microphoneFormat();
    const QStringList clips = {QStringLiteral("one-two-three"), QStringLiteral("four-five-six")};
    SpeechDecoder decoder;
    {
        // The model loads once, with the first recognition.
        Heard heard;
        const auto started = Clock::now();
        const quint64 task = decoder.begin(*model, heard.sink());
        decoder.endAudio(task);
        std::printf("model load (checked by a process of its own, then loaded): %.2f s\n",
                    seconds(heard.wait().first - started));
    }

    std::printf("\nreal-time factor, sound given at once (median of %d):\n", kRuns);
    for (const QString& clip : clips) {
        const QByteArray sound =
            SpeechFixtures::microphone({QStringLiteral("quiet"), QStringLiteral("quiet"), clip});
        std::vector<double> factors;
        std::vector<double> cpuFactors;
        QString text;
        for (int run = 0; run < kRuns; ++run) {
            Heard heard;
            const std::vector<QByteArray> pieces = buffers(sound);
            const auto started = Clock::now();
            const double cpuStarted = processCpuSeconds();
            const quint64 task = decoder.begin(*model, heard.sink());
            for (const QByteArray& buffer : pieces) {
                decoder.append(task, buffer, format);
            }
            decoder.endAudio(task);
            const auto [ended, said] = heard.wait();
            factors.push_back(seconds(ended - started) / SpeechFixtures::seconds(sound.size()));
            cpuFactors.push_back((processCpuSeconds() - cpuStarted) / SpeechFixtures::seconds(sound.size()));
            text = said;
        }
        std::sort(factors.begin(), factors.end());
        std::sort(cpuFactors.begin(), cpuFactors.end());
        std::printf("  %-14s %.2f s of sound: %.3f x real time (processor time %.3f x)  «%s»\n",
                    qPrintable(clip), SpeechFixtures::seconds(sound.size()), factors[factors.size() / 2],
                    cpuFactors[cpuFactors.size() / 2], qPrintable(text));
    }

    std::printf("\nend of a stretch to its final result, sound in real time:\n");
    for (const QString& clip : clips) {
        const QByteArray lead =
            SpeechFixtures::microphone({QStringLiteral("quiet"), QStringLiteral("quiet"), clip});
        const QStringList tail(8, QStringLiteral("quiet"));
        const QByteArray sound = lead + SpeechFixtures::microphone(tail);
        const std::vector<QByteArray> pieces = buffers(sound);
        const qsizetype bufferBytes = pieces.front().size();
        const size_t lastSpeech = size_t((lead.size() + bufferBytes - 1) / bufferBytes);
        const auto period = std::chrono::duration<double>(1024.0 / format.sampleRate());
        Heard heard;
        const quint64 task = decoder.begin(*model, heard.sink());
        const auto started = Clock::now();
        Clock::time_point speechEnd;
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::this_thread::sleep_until(started +
                                          std::chrono::duration_cast<Clock::duration>(period * double(i)));
            decoder.append(task, pieces[i], format);
            if (i + 1 == lastSpeech) {
                speechEnd = Clock::now();
            }
        }
        const auto [ended, said] = heard.wait();
        decoder.cancel(task);
        const double total = seconds(ended - speechEnd);
        std::printf("  %-14s %.0f ms after the last word (%.0f ms past the %.0f ms pause)  «%s»\n",
                    qPrintable(clip), total * 1000, (total - kPauseSeconds) * 1000, kPauseSeconds * 1000,
                    qPrintable(said));
    }
    return 0;
}
