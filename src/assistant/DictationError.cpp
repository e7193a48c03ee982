/*
 * Builds the errors a dictation can end with and turns them into text for the user. Each factory
 * fills only the fields its kind uses, and message chooses by kind: the stored text, a fixed
 * sentence or the recogniser's own words.
 */
#include "assistant/DictationError.h"

DictationError DictationError::audio(const QString& text) {
    return {Kind::Audio, text, std::nullopt};
}

DictationError DictationError::noRecognizer() {
    return {Kind::NoRecognizer, QString(), std::nullopt};
}

DictationError DictationError::notAuthorized() {
    return {Kind::NotAuthorized, QString(), std::nullopt};
}

DictationError DictationError::recognizer(const SpeechError& error) {
    return {Kind::Recognizer, QString(), error};
}

QString DictationError::message() const {
    switch (kind) {
    case Kind::Audio:
        return text;
    case Kind::NoRecognizer:
        return QStringLiteral("Распознавание речи недоступно (нет русского языка в системе)");
    case Kind::NotAuthorized:
        return QStringLiteral(
            "Нет доступа к микрофону / распознаванию речи (настройки системы → конфиденциальность)");
    case Kind::Recognizer:
        // Leaves the switch for the code below, which prefers the recogniser's description and
        // falls back to its domain and code.
        break;
    }
    if (speech && !speech->description.isEmpty()) {
        return speech->description;
    }
    return QStringLiteral("Ошибка распознавания речи (%1, код %2)")
        .arg(speech ? speech->domain : QString(), QString::number(speech ? speech->code : 0));
}
