#pragma once

// pocketsphinx ends the whole process on some damaged files, so a model is first loaded by a process
// of its own: this program started again with a hidden argument, which loads the model and ends. A
// model that loaded is remembered in the cache folder by the identity of its files (and of the
// program that checked it), so it is loaded once per start; a file that changes is checked again.

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct cmd_ln_s cmd_ln_t;

namespace SpeechModelCheck {

// The hidden argument, followed by the acoustic model's folder, the language model and the
// dictionary, each an absolute path.
inline constexpr char argument[] = "--speech-model-check";

// The dispatcher's part: when this process was started for a check, loads the model and returns the
// exit status (0 when it loaded, 2 when the engine refused it); otherwise nothing.
std::optional<int> runIfAsked(int argc, char** argv);

// The program that runs the checks; none at first, and then no model passes. The program's own
// start names itself.
void setProgram(const QString& path);
QString program();

// The engine's settings for a model; null when they are refused.
cmd_ln_t* config(const QByteArray& acoustic, const QByteArray& languageModel, const QByteArray& dictionary);

// Whether the model loads, found out without putting this process at risk: by the remembered
// verdict while its files stay as they were, else by a check.
bool loads(const QByteArray& acoustic, const QByteArray& languageModel, const QByteArray& dictionary);

// Where verdicts are remembered.
QString recordPath();

} // namespace SpeechModelCheck
