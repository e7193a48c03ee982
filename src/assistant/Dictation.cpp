/*
 * Runs a dictation as a chain of recognition tasks fed by one microphone. start asks for
 * authorisation, answered opens the input through startEngine, and beginTask starts a recognition
 * whose answers go to handle. A final result or a no-speech error normally begins the next task
 * while the input keeps running, and m_committed carries the text across. teardown clears
 * m_running, after which late answers are ignored.
 */
#include "assistant/Dictation.h"

#include "assistant/MicrophoneInput.h"
#include "assistant/PocketSphinxRecognizer.h"

#include <QPointer>
#include <QTimer>

namespace {

constexpr int kFramesPerBuffer = 1024;
constexpr int kSilentRestartLimit = 8;
constexpr int kStopGraceMs = 700;
// A microphone gone leaves its words with the recogniser, which is given longer to answer.
constexpr int kInputGoneGraceMs = 5000;

} // namespace

Dictation::Dictation(QObject* parent)
    : Dictation(std::make_unique<PocketSphinxRecognizer>(), std::make_unique<MicrophoneInput>(), parent) {}

Dictation::Dictation(std::unique_ptr<SpeechRecognizer> recognizer, std::unique_ptr<AudioInput> input,
                     QObject* parent)
    : QObject(parent)
    , m_recognizer(std::move(recognizer))
    , m_input(std::move(input)) {}

Dictation::~Dictation() {
    teardown();
}

void Dictation::start(TextHandler onText, EndHandler onEnd) {
    m_committed.clear();
    m_lastPartial.clear();
    m_stopping = false;
    m_failure.reset();
    m_silentRestarts = 0;
    ++m_dictations;
    const Callbacks callbacks{std::move(onText), std::move(onEnd)};
    // The answer may come after this object is gone, hence the QPointer; stop may also come first,
    // which answered recognises by m_stopping.
    m_recognizer->requestAuthorization(
        [self = QPointer<Dictation>(this), callbacks](SpeechAuthorization answer) {
            if (self) {
                self->answered(answer, callbacks);
            }
        });
}

void Dictation::answered(SpeechAuthorization answer, const Callbacks& callbacks) {
    if (m_stopping) {
        callbacks.onEnd(std::nullopt);
    } else if (answer != SpeechAuthorization::Authorized) {
        callbacks.onEnd(DictationError::notAuthorized());
    } else if (std::optional<DictationError> failure = startEngine(callbacks)) {
        callbacks.onEnd(std::move(failure));
    }
}

std::optional<DictationError> Dictation::startEngine(const Callbacks& callbacks) {
    if (!m_recognizer->isAvailable()) {
        return DictationError::noRecognizer();
    }
    if (m_input->format().sampleRate() <= 0) {
        return DictationError::audio(QStringLiteral("Микрофон не найден"));
    }
    m_input->removeTap();
    m_input->installTap(kFramesPerBuffer, [self = QPointer<Dictation>(this)](const QAudioBuffer& buffer) {
        // m_task is looked up for each buffer, so after a restart the sound goes to the new
        // recognition without a new tap.
        if (self && self->m_task) {
            self->m_task->append(buffer);
        }
    });
    m_input->whenStopped([self = QPointer<Dictation>(this), callbacks](const QString& reason) {
        if (self) {
            self->inputStopped(reason, callbacks);
        }
    });
    if (std::optional<QString> failure = m_input->start()) {
        return DictationError::audio(*failure);
    }
    // Set only after the input has started, and before beginTask, which does nothing while it is
    // false.
    m_running = true;
    beginTask(callbacks);
    return std::nullopt;
}

void Dictation::beginTask(const Callbacks& callbacks) {
    if (!m_running) {
        return;
    }
    SpeechRequestOptions options;
    options.reportPartialResults = true;
    options.requiresOnDeviceRecognition = m_recognizer->supportsOnDeviceRecognition();
    m_task = m_recognizer->recognize(
        options, [self = QPointer<Dictation>(this), callbacks](const std::optional<SpeechResult>& result,
                                                               const std::optional<SpeechError>& error) {
            if (self) {
                self->handle(result, error, callbacks);
            }
        });
}

void Dictation::handle(const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error,
                       const Callbacks& callbacks) {
    if (!m_running) {
        return;
    }
    // onText may delete this object, so self is tested before members are used again.
    const QPointer<Dictation> self(this);
    if (result) {
        const QString text = result->text.trimmed();
        if (!text.isEmpty()) {
            m_lastPartial = text;
            m_silentRestarts = 0;
        }
        if (result->isFinal) {
            // An empty final result leaves m_lastPartial as it was, so the last partial words are
            // kept instead of lost.
            commitLastPartial();
            callbacks.onText(m_committed, true);
            if (!self) {
                return;
            }
            if (m_stopping) {
                end(m_failure, callbacks);
            } else {
                beginTask(callbacks);
            }
        } else {
            callbacks.onText(m_committed.isEmpty() ? text : m_committed + u' ' + text, false);
        }
    }
    // A result that ended the dictation leaves nothing for its error to end.
    if (error && self && m_running) {
        handleError(*error, callbacks);
    }
}

void Dictation::handleError(const SpeechError& error, const Callbacks& callbacks) {
    // Words reported only as partial would be lost with this recognition, so they are kept first;
    // the reports of a following recognition then begin with them.
    commitLastPartial();
    if (m_stopping) {
        end(m_failure, callbacks);
    } else if (!error.isNoSpeech()) {
        end(DictationError::recognizer(error), callbacks);
    } else if (++m_silentRestarts >= kSilentRestartLimit) {
        // The first seven errors in a row begin a new recognition; recognised words set the count
        // back to 0.
        end(DictationError::audio(QStringLiteral("Молчание — диктовка остановлена")), callbacks);
    } else {
        beginTask(callbacks);
    }
}

// The microphone went: the words it gave are heard out as at a stop, and the dictation ends with
// the reason.
void Dictation::inputStopped(const QString& reason, const Callbacks& callbacks) {
    if (!m_running || m_failure) {
        return;
    }
    m_failure = DictationError::audio(reason);
    m_input->removeTap();
    m_input->stop();
    m_stopping = true;
    if (!m_task) {
        end(m_failure, callbacks);
        return;
    }
    m_task->endAudio();
    // The recogniser may not answer, so the end is forced after 5 seconds. Passing this as context
    // drops the timer with the object.
    QTimer::singleShot(kInputGoneGraceMs, this, [this, callbacks, dictation = m_dictations] {
        if (m_running && m_dictations == dictation) {
            end(m_failure, callbacks);
        }
    });
}

// Tears down first, so isRunning is already false when onEnd is called.
void Dictation::end(std::optional<DictationError> error, const Callbacks& callbacks) {
    teardown();
    callbacks.onEnd(std::move(error));
}

void Dictation::commitLastPartial() {
    const QString text = m_lastPartial.trimmed();
    m_lastPartial.clear();
    if (text.isEmpty()) {
        return;
    }
    if (!m_committed.isEmpty()) {
        m_committed += u' ';
    }
    m_committed += text;
}

// The words heard so far stay in the current recognition: its final result holds them (keeping
// them here as well would write them twice), and an error keeps them then.
void Dictation::stop() {
    m_stopping = true;
    // While authorisation is pending there is no task and nothing runs: teardown returns at once,
    // and answered later ends the dictation through onEnd.
    if (!m_task) {
        teardown();
        return;
    }
    m_task->endAudio();
    // If dictation 3 was stopped and 4 is running when this fires, the numbers differ and the
    // newer one is left alone.
    QTimer::singleShot(kStopGraceMs, this, [this, dictation = m_dictations] {
        if (m_running && m_dictations == dictation) {
            teardown();
        }
    });
}

void Dictation::teardown() {
    if (!m_running) {
        return;
    }
    // Cleared before the task is cancelled, so handle ignores an answer given during cancel, and a
    // second teardown returns at once.
    m_running = false;
    m_input->removeTap();
    m_input->stop();
    if (m_task) {
        m_task->cancel();
    }
    m_task.reset();
}
