#pragma once

// pocketsphinx on a thread of its own. Recognitions come one after another: each begins, takes
// audio, and ends by itself at a pause after speech (a final result, or no-speech when the stretch
// held no words), after a stretch of silence with no speech before it (no-speech), at the end of
// its audio, or when cancelled. Sound that arrives after a recognition ended by itself goes to the
// next one, so nothing is lost between stretches; an end of audio or a cancel ends the stream.

#include "assistant/SpeechModel.h"
#include "assistant/SpeechRecognizer.h"

#include <QAudioFormat>
#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SpeechDecoder {
public:
    // Called on the decoder's thread, for one recognition, in order; the last call carries a final
    // result or an error.
    using Sink = std::function<void(const std::optional<SpeechResult>&, const std::optional<SpeechError>&)>;

    // A recognition that has heard no speech in this much of its sound ends with no-speech; one that
    // has heard speech ends only at its pause.
    static constexpr double noSpeechSeconds = 5.0;
    // The most sound that waits for the thread; what comes on top is dropped.
    static constexpr qsizetype maxQueuedBytes = 64 * 1024 * 1024;

    SpeechDecoder();
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    // A new recognition with `model`, or one that ends at once with the model's problem.
    quint64 begin(const Result<SpeechModel, QString>& model, Sink sink);
    void append(quint64 task, const QByteArray& bytes, const QAudioFormat& format);
    void endAudio(quint64 task);
    // The sound still waiting for the recognition is dropped; it reports nothing more.
    void cancel(quint64 task);

private:
    class Engine;
    struct Job {
        enum class Kind { Begin, Audio, End, Cancel };
        Kind kind = Kind::Audio;
        quint64 task = 0;
        QByteArray bytes;
        QAudioFormat format;
        std::optional<Result<SpeechModel, QString>> model;
        Sink sink;
    };

    void push(Job job, bool first = false);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    qsizetype m_queuedBytes = 0;
    bool m_quit = false;
    quint64 m_lastTask = 0;
    std::unique_ptr<Engine> m_engine; // used on the thread only
    std::thread m_thread;
};
