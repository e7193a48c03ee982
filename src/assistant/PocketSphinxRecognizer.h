#pragma once

// Speech recognised on this machine by pocketsphinx, with a model found in the given folders (the
// Russian ones unless told otherwise). Nothing is sent anywhere: the sound and the text live in
// memory only; what is written is the record of the models that passed their check.

#include "assistant/SpeechModel.h"
#include "assistant/SpeechRecognizer.h"

#include <QObject>
#include <QStringList>

#include <memory>

class SpeechDecoder;

class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    // The folders are searched in their order whenever a recognition begins.
    explicit PocketSphinxRecognizer(QStringList folders = SpeechModels::russianFolders());
    ~PocketSphinxRecognizer() override;

    // Nothing leaves the machine, so there is nothing to ask; the answer comes from the event loop.
    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override;
    // A model folder is there; an incomplete one says what it lacks when a recognition begins.
    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }
    std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions& options,
                                                     SpeechHandler handler) override;

private:
    QStringList m_folders;
    std::shared_ptr<SpeechDecoder> m_decoder; // made with the first recognition
    QObject m_context;                        // a pending answer dies with the recogniser
};
