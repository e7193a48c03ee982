#pragma once

// The client of the local language-model server (Ollama, plain HTTP JSON): the installed models,
// and the invoice plan a model makes of a free-text request.

#include "model/AIError.h"
#include "model/AppData.h"
#include "model/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace Ollama {

struct AIItem {
    std::optional<QString> name;
    std::optional<double> qty;
    std::optional<double> price;

    bool operator==(const AIItem&) const = default;
};

struct AIPlan {
    std::optional<QString> counterparty;
    std::optional<QList<AIItem>> items; // never empty in a plan the client returns
    std::optional<QString> note;

    bool operator==(const AIPlan&) const = default;
};

// The model of the assistant when the user chose none. (The "-mlx" builds run on macOS only.)
inline const QString defaultModel = QStringLiteral("qwen3.5:2b");
// The server when "aiOllamaURL" is not set.
inline const QString defaultServer = QStringLiteral("http://127.0.0.1:11434");

// The "aiOllamaURL" user default, or the default server.
QString serverBase();

// Bounds of each request: its whole time, and the size of the answer's body.
struct Limits {
    int modelsDeadlineMs = 10'000;
    int chatDeadlineMs = 180'000;
    qint64 modelsMaxBytes = 8 << 20;
    qint64 chatMaxBytes = 64 << 20;
};

// The names of the installed models, in the server's order. Fails only when the request itself
// fails (no connection, time-out after 10 s); any other problem gives an empty list. `done` runs
// later in `context`'s thread, unless `context` goes first, which ends the request.
void models(QObject* context, std::function<void(Result<QStringList, AIError>)> done,
            const Limits& limits = {});

// Asks `model` for the invoice plan of `request`; the prompt is built from `data` before the call
// returns. At most 180 s per request; a 400 answer naming "think" is retried once without it. `done`
// and `context` as for models().
void plan(const AppData& data, const QString& request, const QString& model, QObject* context,
          std::function<void(Result<AIPlan, AIError>)> done, const Limits& limits = {});

} // namespace Ollama
