#pragma once

// What the model client writes and reads: the prompt, the chat body and the answers.

#include "assistant/Ollama.h"

#include <QByteArray>

#include <optional>

namespace OllamaWire {

// A price as the prompt writes it: ru_RU, no grouping, the decimals it is stored with (up to four,
// as the catalogue shows it) without trailing zeros; "0" for a value that has no text.
QString priceText(double price);
QString systemPrompt(const AppData& data, const QString& request);
// The chat body, compact JSON; with "think": false only when `withThink`.
QByteArray chatBody(const QString& model, const QString& systemPrompt, const QString& request,
                    bool withThink);

// The names of the model list; empty for anything but the expected JSON.
QStringList modelNames(const QByteArray& body);
// The plan of a chat answer: `status` is the HTTP status.
Result<Ollama::AIPlan, AIError> decodeAnswer(int status, const QByteArray& body);

} // namespace OllamaWire
