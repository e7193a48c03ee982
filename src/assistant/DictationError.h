#pragma once

// Why a dictation ended, with the text the assistant sheet shows.

#include "assistant/SpeechRecognizer.h"

#include <QString>

#include <optional>

struct DictationError {
    enum class Kind {
        Audio,         // the microphone: its text as it stands
        NoRecognizer,  // no recogniser for Russian, or it is unavailable
        NotAuthorized, // speech recognition refused, restricted or not yet decided
        Recognizer,    // an error of the recogniser other than "no speech"
    };

    Kind kind = Kind::Audio;
    QString text;                      // Audio only
    std::optional<SpeechError> speech; // Recognizer only

    static DictationError audio(const QString& text);
    static DictationError noRecognizer();
    static DictationError notAuthorized();
    static DictationError recognizer(const SpeechError& error);

    QString message() const;

    bool operator==(const DictationError&) const = default;
};
