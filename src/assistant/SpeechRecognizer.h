#pragma once

// The speech-recognition layer under dictation: an engine that turns audio buffers into Russian
// text. Authorisation answers, results and errors come on the main thread.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAudioBuffer;

struct SpeechResult {
    QString text; // the best transcription of the recognition so far
    bool isFinal = false;

    bool operator==(const SpeechResult&) const = default;
};

struct SpeechError {
    // The domain of the recogniser's own errors; errors of other domains (audio, services) carry
    // their own.
    static inline const QString recognizerDomain = QStringLiteral("zarnik.speech.recognizer");
    // The recogniser heard no speech in its audio.
    static constexpr int noSpeech = 1;
    // The model cannot be used: incomplete, unreadable or damaged.
    static constexpr int modelUnusable = 2;
    // The engine failed while it listened.
    static constexpr int decoderFailed = 3;

    QString domain;
    int code = 0;
    QString description; // shown to the user as it stands

    bool isNoSpeech() const { return domain == recognizerDomain && code == noSpeech; }
    bool operator==(const SpeechError&) const = default;
};

enum class SpeechAuthorization { Authorized, Denied, Restricted, NotDetermined };

struct SpeechRequestOptions {
    bool reportPartialResults = true;
    bool requiresOnDeviceRecognition = false;
};

// A result, an error, or both (the error comes after the result).
using SpeechHandler =
    std::function<void(const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error)>;

// One recognition: takes audio until endAudio(), reports partial results, then ends with a final
// result or an error, after which it calls its handler no more. A task calls its handler from a
// copy and as the last thing it does, since the owner may destroy the task inside the handler; a
// destroyed task never calls it.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;

    virtual void append(const QAudioBuffer& buffer) = 0;
    virtual void endAudio() = 0;
    virtual void cancel() = 0;
};

// A recogniser for Russian speech.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // Asks the system whether speech may be recognised; the answer comes later, never inside the call.
    virtual void requestAuthorization(std::function<void(SpeechAuthorization)> answer) = 0;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // A new recognition; only asked of an available recogniser.
    virtual std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions& options,
                                                             SpeechHandler handler) = 0;
};
