/*
 * Answers an authorisation request with yes on a later turn of the event loop, and starts no
 * recognition task.
 */
#include "assistant/NoneRecognizer.h"

#include <QTimer>

void NoneRecognizer::requestAuthorization(std::function<void(SpeechAuthorization)> answer) {
    QTimer::singleShot(0, &m_context,
                       [answer = std::move(answer)] { answer(SpeechAuthorization::Authorized); });
}

std::unique_ptr<SpeechRecognitionTask> NoneRecognizer::recognize(const SpeechRequestOptions&, SpeechHandler) {
    return nullptr;
}
