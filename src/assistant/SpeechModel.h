#pragma once

// A speech model in pocketsphinx's layout, as a folder holds it: the acoustic model's folder, the
// language model (".lm" or ".lm.bin") and the pronunciation dictionary (".dic").

#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

struct SpeechModel {
    QString folder;
    QString acoustic;      // the folder with "mdef" and the model's parameters
    QString languageModel; // an n-gram model, text or binary
    QString dictionary;

    bool operator==(const SpeechModel&) const = default;
};

// What a search of the model folders found.
struct SpeechModelSearch {
    std::optional<SpeechModel> model; // the first complete folder
    // Without a model: why the first folder that is there cannot be used, in Russian.
    std::optional<QString> problem;

    bool found() const { return model || problem; }
};

namespace SpeechModels {

// Where a Russian model is looked for: the user's data folder for speech (XDG data home), then where
// a system package puts it.
QStringList russianFolders();

// The model in `folder`; nullopt when there is no such folder; the reason, naming the folder and
// what is missing or unreadable, when it is incomplete.
std::optional<Result<SpeechModel, QString>> read(const QString& folder);

// The first complete model of `folders`, in their order.
SpeechModelSearch find(const QStringList& folders);

} // namespace SpeechModels
