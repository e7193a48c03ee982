// The on-device speech engine with Debian's whole English model (its language model is of the size
// of a Russian one): the real-time factor of decoding sound as a microphone gives it (48 kHz float
// stereo, 1024 frames a buffer), and the time from the end of a stretch of speech to its final
// result when the sound comes in real time. The engine calls a stretch over after half a second
// without speech, so that time is shown with and without that wait. Then the same for a request of
// 20 s in two stretches, and the model's load at a first and at a later start.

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

// A dictation's recognitions one after another, as the dictation runs them: one that ends by itself
// is followed by the next, which hears the sound kept for it. Sound is appended to the recognition
// that listens when it is given.
class Request {
public:
    Request(SpeechDecoder& decoder, const Result<SpeechModel, QString>& model)
        : m_decoder(decoder)
        , m_model(model) {
        const std::lock_guard lock(m_mutex);
        m_task = m_decoder.begin(m_model, sink());
    }
    ~Request() {
        const std::lock_guard lock(m_mutex);
        m_decoder.cancel(m_task);
    }

    void append(const QByteArray& buffer) {
        const std::lock_guard lock(m_mutex);
        m_decoder.append(m_task, buffer, SpeechFixtures::microphoneFormat());
    }
    // The time of the final text of the `stretches`-th stretch, and the stretches' texts joined.
    std::pair<Clock::time_point, QString> wait(int stretches) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_finals >= stretches; });
        return {m_at, m_text};
    }

private:
    SpeechDecoder::Sink sink() {
        return [this](const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error) {
            if (!error && !(result && result->isFinal)) {
                return;
            }
            const std::lock_guard lock(m_mutex);
            if (result) {
                m_text += (m_text.isEmpty() ? QString() : QStringLiteral(" ")) + result->text;
                ++m_finals;
                m_at = Clock::now();
                m_wake.notify_all();
            }
            m_task = m_decoder.begin(m_model, sink());
        };
    }

    SpeechDecoder& m_decoder;
    const Result<SpeechModel, QString> m_model;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_task = 0;
    int m_finals = 0;
    Clock::time_point m_at;
    QString m_text;
};

// A request of 20 s: two stretches of 9.5 s of counting (the clips a quarter of a second apart), with
// a pause of 0.75 s between them.
void longRequest(SpeechDecoder& decoder, const Result<SpeechModel, QString>& model) {
    const QString quiet = QStringLiteral("quiet");
    QStringList stretch;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            stretch.append(quiet);
        }
        stretch.append(i % 2 == 0 ? QStringLiteral("one-two-three") : QStringLiteral("four-five-six"));
    }
    const QByteArray speech = SpeechFixtures::microphone(QStringList{quiet, quiet} + stretch +
                                                         QStringList{quiet, quiet, quiet} + stretch);
    const QByteArray sound = speech + SpeechFixtures::microphone(QStringList(8, quiet));
    const std::vector<QByteArray> pieces = buffers(sound);
    const double speechSeconds = SpeechFixtures::seconds(speech.size());
    std::printf("\na request of %.1f s in two stretches:\n", speechSeconds);

    std::vector<double> factors;
    QString text;
    for (int run = 0; run < kRuns; ++run) {
        Request request(decoder, model);
        const auto started = Clock::now();
        for (const QByteArray& buffer : pieces) {
            request.append(buffer);
        }
        const auto [ended, said] = request.wait(2);
        factors.push_back(seconds(ended - started) / speechSeconds);
        text = said;
    }
    std::sort(factors.begin(), factors.end());
    std::printf("  real-time factor, sound given at once (median of %d): %.3f x  «%s»\n", kRuns,
                factors[factors.size() / 2], qPrintable(text));

    const QAudioFormat format = SpeechFixtures::microphoneFormat();
    const auto period = std::chrono::duration<double>(1024.0 / format.sampleRate());
    const qsizetype bufferBytes = pieces.front().size();
    const size_t lastSpeech = size_t((speech.size() + bufferBytes - 1) / bufferBytes);
    Request request(decoder, model);
    const auto started = Clock::now();
    Clock::time_point speechEnd;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::this_thread::sleep_until(started +
                                      std::chrono::duration_cast<Clock::duration>(period * double(i)));
        request.append(pieces[i]);
        if (i + 1 == lastSpeech) {
            speechEnd = Clock::now();
        }
    }
    const auto [ended, said] = request.wait(2);
    const double total = seconds(ended - speechEnd);
    std::printf("  sound in real time: its final text %.0f ms after the last word (%.0f ms past the %.0f ms "
                "pause)  «%s»\n",
                total * 1000, (total - kPauseSeconds) * 1000, kPauseSeconds * 1000, qPrintable(said));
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
    {
        // A later start of the program: the check's verdict stands, the model is loaded alone.
        SpeechDecoder later;
        Heard heard;
        const auto started = Clock::now();
        const quint64 task = later.begin(*model, heard.sink());
        later.endAudio(task);
        std::printf("model load at a later start (checked before): %.2f s\n",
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
    longRequest(decoder, *model);
    return 0;
}
