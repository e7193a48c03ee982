#pragma once

// The recogniser shipped on Linux, where the system has no on-device engine for Russian: it
// authorises and reports itself unavailable, so every dictation ends with "no recogniser".

#include "assistant/SpeechRecognizer.h"

#include <QObject>

class NoneRecognizer : public SpeechRecognizer {
public:
    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override;
    bool isAvailable() const override { return false; }
    bool supportsOnDeviceRecognition() const override { return false; }
    // Never asked: the recogniser is unavailable.
    std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions& options,
                                                     SpeechHandler handler) override;

private:
    QObject m_context; // a pending answer dies with the recogniser
};
