/*
 * Runs pocketsphinx on a thread of its own, fed by a queue of jobs. The public calls queue a job
 * and return; run() takes the jobs out and hands them to the engine, which calls the sinks on that
 * same thread. Sound is converted, cut into pieces and decoded while a recognition listens. When a
 * pause ends a recognition, its stream stays open and later sound is kept, so the next begin() can
 * decode it first. The mutex guards the queue and its counters; the engine's state needs no lock.
 */
#include "assistant/SpeechDecoder.h"

#include "assistant/SpeechAudio.h"
#include "assistant/SpeechModelCheck.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

namespace {

// Samples handed to the decoder at a time: 32 ms at 16 kHz.
constexpr size_t kPieceSamples = 512;
// The words so far are looked at every 128 ms of sound: asking the engine at every piece would
// double its work with a large language model.
constexpr size_t kPiecesPerPartial = 4;
// Sound kept for the next recognition while none listens.
constexpr double kMaxLeftoverSeconds = 30.0;

SpeechError recognizerError(int code, const QString& description) {
    return SpeechError{SpeechError::recognizerDomain, code, description};
}

SpeechError noSpeech() {
    return recognizerError(SpeechError::noSpeech, QStringLiteral("Речь не услышана"));
}

void silenceEngineLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

} // namespace

// The decoder's own state, touched on its thread only.
class SpeechDecoder::Engine {
public:
    ~Engine() { unload(); }

    // Takes over from a recognition that still listens, whose sink then hears nothing more. An
    // open stream is carried on, so the sound kept since the last result is decoded before any new
    // sound. An unusable model is reported through the job's own sink, as m_sink is not yet this
    // recognition's.
    void begin(Job& job) {
        abandon();
        if (!job.model->ok()) {
            job.sink(std::nullopt, recognizerError(SpeechError::modelUnusable, job.model->error()));
            endStream();
            return;
        }
        if (!load(job.model->value())) {
            job.sink(std::nullopt,
                     recognizerError(SpeechError::modelUnusable,
                                     QStringLiteral("Модель распознавания речи в папке «%1» не загружается: "
                                                    "её файлы повреждены или не от pocketsphinx")
                                         .arg(job.model->value().folder)));
            endStream();
            return;
        }
        if (!m_streamOpen) {
            startStream();
        }
        // Both are set before the utterance starts, since fail() reports through m_sink.
        m_task = job.task;
        m_sink = std::move(job.sink);
        if (ps_start_utt(m_decoder) < 0) {
            fail();
            return;
        }
        m_listening = true;
        m_heardSpeech = false;
        m_inSpeech = false;
        m_samples = 0;
        m_piecesInSpeech = 0;
        m_lastHypothesis.clear();
        // Taken out first, because a pause within the kept sound ends this recognition and piece()
        // then puts the rest back into m_leftover. A failure sets m_task to 0, which stops the
        // loop.
        std::vector<qint16> leftover;
        leftover.swap(m_leftover);
        for (size_t at = 0; at < leftover.size() && m_task == job.task; at += kPieceSamples) {
            piece(leftover.data() + at, std::min(kPieceSamples, leftover.size() - at));
        }
    }

    // Sound of a replaced, cancelled or failed recognition no longer matches m_task and is
    // dropped. After a pause the task still matches, so its sound goes on to be kept.
    void append(const Job& job) {
        if (job.task != m_task || !m_audio) {
            return;
        }
        m_converted.clear();
        m_audio->convert(job.bytes, job.format, m_converted);
        feed(m_converted);
    }

    // Decodes the resampler's tail and the last short piece, then makes the result from what was
    // heard. A recognition that a pause has already ended gives no second result.
    void end(const Job& job) {
        if (job.task != m_task) {
            return;
        }
        if (m_listening && m_audio) {
            m_converted.clear();
            m_audio->flush(m_converted);
            feed(m_converted);
            std::vector<qint16> rest;
            rest.swap(m_pending);
            if (!rest.empty()) {
                piece(rest.data(), rest.size());
            }
        }
        // Those last samples may have ended the recognition themselves, so the flag is read again.
        if (m_listening) {
            finish();
        }
        endStream();
    }

    void cancel(const Job& job) {
        if (job.task == m_task) {
            abandon();
            endStream();
        }
    }

private:
    bool load(const SpeechModel& model) {
        // m_model keeps its value after unload(), so the decoder pointer is tested as well.
        if (m_decoder && model == m_model) {
            return true;
        }
        unload();
        silenceEngineLog();
        const QByteArray acoustic = QFileInfo(model.acoustic).absoluteFilePath().toLocal8Bit();
        const QByteArray languageModel = QFileInfo(model.languageModel).absoluteFilePath().toLocal8Bit();
        const QByteArray dictionary = QFileInfo(model.dictionary).absoluteFilePath().toLocal8Bit();
        if (!SpeechModelCheck::loads(acoustic, languageModel, dictionary)) {
            return false;
        }
        m_config = SpeechModelCheck::config(acoustic, languageModel, dictionary);
        m_decoder = m_config ? ps_init(m_config) : nullptr;
        if (!m_decoder) {
            // When ps_init() fails, the configuration exists without a decoder and still has to be
            // freed.
            unload();
            return false;
        }
        m_model = model;
        m_rate = cmd_ln_float32_r(m_config, "-samprate");
        m_audio = std::make_unique<SpeechAudio>(m_rate);
        // Read before any sound is decoded, as decoding moves these estimates; startStream() puts
        // them back for a new dictation.
        feat_t* features = ps_get_feat(m_decoder);
        m_initialMeans.assign(size_t(feat_cepsize(features)), 0);
        cmn_live_get(features->cmn_struct, m_initialMeans.data());
        return true;
    }

    // Pointers are nulled once freed, so it can run twice. Closing the stream makes begin() start
    // a new one, which drops kept sound that may have another model's rate.
    void unload() {
        if (m_decoder) {
            ps_free(m_decoder);
            m_decoder = nullptr;
        }
        if (m_config) {
            cmd_ln_free_r(m_config);
            m_config = nullptr;
        }
        m_audio.reset();
        m_streamOpen = false;
    }

    // A dictation starts from the model's own noise and channel estimates, so what an earlier one
    // heard does not change what this one recognises.
    void startStream() {
        cmn_live_set(ps_get_feat(m_decoder)->cmn_struct, m_initialMeans.data());
        ps_start_stream(m_decoder);
        m_audio->reset();
        m_leftover.clear();
        m_pending.clear();
        m_streamOpen = true;
    }

    // The decoder stays loaded for the next recognition. With m_task at 0, later jobs for the old
    // task are ignored. A listening utterance must be closed beforehand, as m_listening is not
    // touched here.
    void endStream() {
        m_streamOpen = false;
        m_leftover.clear();
        m_pending.clear();
        m_task = 0;
        m_sink = nullptr;
    }

    // The stream is cut into pieces at fixed places, so what is recognised does not hang on when
    // the sound arrived.
    void feed(const std::vector<qint16>& samples) {
        // With 100 samples pending and 1000 new ones, two pieces of 512 go on and 76 wait for the
        // next call.
        std::vector<qint16> stream;
        stream.swap(m_pending);
        stream.insert(stream.end(), samples.begin(), samples.end());
        const quint64 task = m_task;
        size_t at = 0;
        // A failure ends the stream and what is left of it.
        for (; at + kPieceSamples <= stream.size() && m_task == task; at += kPieceSamples) {
            piece(stream.data() + at, kPieceSamples);
        }
        if (m_task == task) {
            m_pending.assign(stream.begin() + qsizetype(at), stream.end());
        }
    }

    void piece(const qint16* samples, size_t count) {
        if (m_listening) {
            decode(samples, count);
        } else {
            keep(samples, count);
        }
    }

    // At the limit the newest sound is dropped and the oldest stays: at 16 kHz 480000 samples are
    // allowed, so 937 whole pieces fit.
    void keep(const qint16* samples, size_t count) {
        if (double(m_leftover.size() + count) <= kMaxLeftoverSeconds * m_rate) {
            m_leftover.insert(m_leftover.end(), samples, samples + count);
        }
    }

    // The fall of the engine's speech flag marks the pause that ends the recognition. Until speech
    // is first heard, the no-speech limit is measured in samples, not in clock time, so slow
    // decoding does not shorten it.
    void decode(const qint16* samples, size_t count) {
        if (ps_process_raw(m_decoder, samples, count, FALSE, FALSE) < 0) {
            fail();
            return;
        }
        m_samples += count;
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        const bool wasInSpeech = std::exchange(m_inSpeech, inSpeech);
        m_heardSpeech = m_heardSpeech || inSpeech;
        if (wasInSpeech && !inSpeech) {
            finish();
        } else if (m_heardSpeech) {
            // Once speech is heard, only its pause ends the recognition.
            if (++m_piecesInSpeech % kPiecesPerPartial == 0) {
                reportPartial();
            }
        } else if (double(m_samples) >= noSpeechSeconds * m_rate) {
            // m_task and the stream stay, so the sound that follows is kept for the next
            // recognition.
            ps_end_utt(m_decoder);
            m_listening = false;
            m_sink(std::nullopt, noSpeech());
        }
    }

    void reportPartial() {
        const QString hypothesis = currentHypothesis();
        if (!hypothesis.isEmpty() && hypothesis != m_lastHypothesis) {
            m_lastHypothesis = hypothesis;
            m_sink(SpeechResult{hypothesis, false}, std::nullopt);
        }
    }

    // The stretch is over: its words as the final result, or no-speech when it held none.
    void finish() {
        // Ending the utterance completes the search, so the hypothesis is read after it. m_task is
        // left as it is, which lets later sound reach keep().
        ps_end_utt(m_decoder);
        m_listening = false;
        const QString text = currentHypothesis();
        if (text.isEmpty()) {
            m_sink(std::nullopt, noSpeech());
        } else {
            m_sink(SpeechResult{text, true}, std::nullopt);
        }
    }

    // The error is reported while m_sink is still set; endStream() then clears it and, through
    // m_task, stops the loop that was feeding pieces.
    void fail() {
        abandon();
        if (m_sink) {
            m_sink(std::nullopt,
                   recognizerError(SpeechError::decoderFailed, QStringLiteral("Сбой распознавания речи")));
        }
        endStream();
    }

    // Ends the recognition without a word.
    void abandon() {
        if (m_listening) {
            ps_end_utt(m_decoder);
            m_listening = false;
        }
    }

    QString currentHypothesis() const {
        const char* hypothesis = ps_get_hyp(m_decoder, nullptr);
        return hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
    }

    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;
    SpeechModel m_model;
    double m_rate = 16000.0;
    std::vector<mfcc_t> m_initialMeans;
    std::unique_ptr<SpeechAudio> m_audio;
    std::vector<qint16> m_converted;

    quint64 m_task = 0; // the recognition the sound is for, listening or ended by itself
    Sink m_sink;
    bool m_streamOpen = false;
    bool m_listening = false;
    bool m_heardSpeech = false;
    bool m_inSpeech = false;
    size_t m_samples = 0; // in this recognition
    size_t m_piecesInSpeech = 0;
    QString m_lastHypothesis;
    std::vector<qint16> m_pending;  // short of a whole piece
    std::vector<qint16> m_leftover; // whole pieces for the next recognition
};

SpeechDecoder::SpeechDecoder()
    : m_engine(std::make_unique<Engine>())
    , m_thread([this] { run(); }) {}

// Jobs still waiting are dropped without a call to their sinks; a job in progress is finished
// first. A sink must not destroy the decoder, as the thread would then join itself.
SpeechDecoder::~SpeechDecoder() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// The sink is called on the decoder's thread, possibly before this returns the task number.
quint64 SpeechDecoder::begin(const Result<SpeechModel, QString>& model, Sink sink) {
    Job job;
    job.kind = Job::Kind::Begin;
    job.model = model;
    job.sink = std::move(sink);
    {
        const std::lock_guard lock(m_mutex);
        job.task = ++m_lastTask;
    }
    const quint64 task = job.task;
    push(std::move(job));
    return task;
}

void SpeechDecoder::append(quint64 task, const QByteArray& bytes, const QAudioFormat& format) {
    Job job;
    job.kind = Job::Kind::Audio;
    job.task = task;
    job.bytes = bytes;
    job.format = format;
    push(std::move(job));
}

void SpeechDecoder::endAudio(quint64 task) {
    Job job;
    job.kind = Job::Kind::End;
    job.task = task;
    push(std::move(job));
}

void SpeechDecoder::cancel(quint64 task) {
    Job job;
    job.kind = Job::Kind::Cancel;
    job.task = task;
    push(std::move(job), true);
}

// A cancel goes before the sound still waiting for its recognition, which it drops.
void SpeechDecoder::push(Job job, bool first) {
    {
        const std::lock_guard lock(m_mutex);
        if (job.kind == Job::Kind::Audio) {
            // Sound beyond the limit is dropped without notice; the other kinds of job are queued
            // regardless.
            if (m_queuedBytes + job.bytes.size() > maxQueuedBytes) {
                return;
            }
            m_queuedBytes += job.bytes.size();
        }
        // For a cancel of task 3, the queue Begin 3, Audio 3, End 3, Begin 4 becomes Begin 3,
        // Cancel 3, End 3, Begin 4. End 3 then finds no matching task and does nothing.
        if (first) {
            const quint64 task = job.task;
            const auto dropping = [&](const Job& waiting) {
                return waiting.task == task && waiting.kind == Job::Kind::Audio;
            };
            // Bytes are counted off before std::remove_if, which moves jobs over one another.
            for (const Job& waiting : m_jobs) {
                if (dropping(waiting)) {
                    m_queuedBytes -= waiting.bytes.size();
                }
            }
            const auto dropped = std::remove_if(m_jobs.begin(), m_jobs.end(), dropping);
            m_jobs.erase(dropped, m_jobs.end());
            // After the recognition's own beginning, when that still waits.
            auto at = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& waiting) {
                return waiting.task > task || (waiting.task == task && waiting.kind != Job::Kind::Begin);
            });
            m_jobs.insert(at, std::move(job));
        } else {
            m_jobs.push_back(std::move(job));
        }
    }
    m_wake.notify_one();
}

// Jobs are handled outside the lock, so callers can queue more during a long decode and a sink may
// itself queue a job.
void SpeechDecoder::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit) {
                break;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job.kind == Job::Kind::Audio) {
                m_queuedBytes -= job.bytes.size();
            }
        }
        switch (job.kind) {
        case Job::Kind::Begin:
            m_engine->begin(job);
            break;
        case Job::Kind::Audio:
            m_engine->append(job);
            break;
        case Job::Kind::End:
            m_engine->end(job);
            break;
        case Job::Kind::Cancel:
            m_engine->cancel(job);
            break;
        }
    }
    // Freed here so that the engine's state is also torn down on the thread that used it.
    m_engine.reset();
}
