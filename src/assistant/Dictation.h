#pragma once

// Russian dictation from the default microphone. While the user speaks, the whole text so far is
// reported, with the words not yet final; each final stretch is kept and a new recognition listens
// on, so one dictation runs over many stretches. The recogniser's no-speech errors restart it
// quietly; the eighth in a row ends the dictation. A microphone that stops by itself ends it with
// the words heard so far kept.

#include "assistant/AudioInput.h"
#include "assistant/DictationError.h"
#include "assistant/SpeechRecognizer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Dictation : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(const QString& text, bool isFinal)>;
    using EndHandler = std::function<void(std::optional<DictationError> error)>;

    // With the on-device recogniser and a Russian model the user installed (without one every start
    // ends with DictationError::noRecognizer), and the default microphone.
    explicit Dictation(QObject* parent = nullptr);
    Dictation(std::unique_ptr<SpeechRecognizer> recognizer, std::unique_ptr<AudioInput> input,
              QObject* parent = nullptr);
    ~Dictation() override;

    // Begins a dictation once the system has authorised speech recognition. `onEnd` comes once when
    // the dictation ends, without an error for an ordinary end; a stop the recogniser does not
    // answer within 0.7 s ends without it.
    void start(TextHandler onText, EndHandler onEnd);
    // Asks the dictation to end: the audio ends, and the recogniser's final answer ends it.
    void stop();
    // The microphone and the recogniser are active.
    bool isRunning() const { return m_running; }

private:
    struct Callbacks {
        TextHandler onText;
        EndHandler onEnd;
    };

    void answered(SpeechAuthorization answer, const Callbacks& callbacks);
    std::optional<DictationError> startEngine(const Callbacks& callbacks);
    void beginTask(const Callbacks& callbacks);
    void handle(const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error,
                const Callbacks& callbacks);
    void handleError(const SpeechError& error, const Callbacks& callbacks);
    void inputStopped(const QString& reason, const Callbacks& callbacks);
    void end(std::optional<DictationError> error, const Callbacks& callbacks);
    void commitLastPartial();
    void teardown();

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<AudioInput> m_input;
    std::unique_ptr<SpeechRecognitionTask> m_task; // the current recognition
    bool m_running = false;
    QString m_committed;   // the final stretches so far, joined by single spaces
    QString m_lastPartial; // the latest non-empty text of the current recognition
    bool m_stopping = false;
    std::optional<DictationError> m_failure; // the microphone stopped by itself
    int m_silentRestarts = 0;                // no-speech errors in a row since the last recognised words
    int m_dictations = 0;                    // counts starts, so a late tear-down spares a newer dictation
};
