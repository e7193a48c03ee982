/*
 * Sends the model-list and chat requests over HTTP and hands each outcome to the caller's
 * callback. The URL is built from the base setting at every call, and whenAnswered() parts
 * transport errors from answers that carry an HTTP status. Bodies are written and read by
 * OllamaWire. A chat lives in a shared ChatCall, so that it can be sent a second time.
 */
#include "assistant/Ollama.h"

#include "assistant/OllamaWire.h"
#include "model/UserDefaults.h"
#include "net/Http.h"

#include <QSettings>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// Paths are appended to the base text as they stand.
std::optional<QUrl> endpoint(const QString& path) {
    const QUrl url(Ollama::serverBase() + path, QUrl::StrictMode);
    // A base such as "localhost" parses as a valid relative URL, so scheme and host are checked as
    // well.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

Http::Request request(const QUrl& url, int deadlineMs, qint64 maxBytes) {
    Http::Request r;
    r.url = url;
    r.deadlineMs = deadlineMs;
    r.maxBodyBytes = maxBytes;
    return r;
}

AIError transportError(const Http::Error& error) {
    // Failing to reach the server or the proxy gets its own wording; every other kind shares the
    // general one.
    const bool unreached =
        error.kind == Http::Error::Kind::CouldNotConnect || error.kind == Http::Error::Kind::ProxyUnreachable;
    return AIError{(unreached ? QStringLiteral("Не удалось подключиться к Ollama: ")
                              : QStringLiteral("Ошибка связи с Ollama: ")) +
                   error.message};
}

// Calls `answered` with the HTTP answer once, in `context`, or `done` with the error of a request
// that got no whole answer.
template <typename T>
void whenAnswered(Http::Request request, QObject* context, std::function<void(Result<T, AIError>)> done,
                  std::function<void(const Http::Response&)> answered) {
    Http::send(std::move(request), context,
               [done = std::move(done), answered = std::move(answered)](const Http::Outcome& outcome) {
                   if (outcome) {
                       answered(outcome.value());
                   } else {
                       done(transportError(outcome.error()));
                   }
               });
}

// What both attempts of a chat need. The request is kept without a body, since sendChat() writes
// one for each attempt, and the context is not owned.
struct ChatCall {
    QObject* context;
    Http::Request request;
    QString model;
    QString prompt;
    QString text;
    std::function<void(Result<Ollama::AIPlan, AIError>)> done;
};

// The repeat passes false, so there is at most one. The callback's copy of `call` keeps it alive
// during the network wait, and each attempt gets the full deadline.
void sendChat(std::shared_ptr<ChatCall> call, bool withThink) {
    Http::Request r = call->request;
    r.body = OllamaWire::chatBody(call->model, call->prompt, call->text, withThink);
    whenAnswered<Ollama::AIPlan>(std::move(r), call->context, call->done,
                                 [call, withThink](const Http::Response& answer) {
                                     if (withThink && answer.status == 400 && answer.body.contains("think")) {
                                         sendChat(call, false);
                                         return;
                                     }
                                     call->done(OllamaWire::decodeAnswer(answer.status, answer.body));
                                 });
}

} // namespace

namespace Ollama {

QString serverBase() {
    const QVariant stored = UserDefaults::open()->value(QStringLiteral("aiOllamaURL"));
    // Only an absent key gives the default; stored text is used as it stands.
    return stored.isValid() ? stored.toString() : defaultServer;
}

void models(QObject* context, std::function<void(Result<QStringList, AIError>)> done, const Limits& limits) {
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/tags"));
    // An unusable address counts as having no models, whereas plan() reports it as an error.
    if (!url) {
        done(QStringList{});
        return;
    }
    // The status is not looked at: an error answer without the expected JSON reads as an empty
    // list.
    whenAnswered<QStringList>(
        request(*url, limits.modelsDeadlineMs, limits.modelsMaxBytes), context, done,
        [done](const Http::Response& answer) { done(OllamaWire::modelNames(answer.body)); });
}

void plan(const AppData& data, const QString& request, const QString& model, QObject* context,
          std::function<void(Result<AIPlan, AIError>)> done, const Limits& limits) {
    // The prompt is made from the data now, before any network wait.
    const QString prompt = OllamaWire::systemPrompt(data, request);
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/chat"));
    if (!url) {
        done(AIError{QStringLiteral("Некорректный адрес Ollama")});
        return;
    }
    // The leading :: is needed because the parameter `request` hides the function of that name.
    Http::Request chat = ::request(*url, limits.chatDeadlineMs, limits.chatMaxBytes);
    chat.method = "POST";
    chat.headers = {{"Content-Type", "application/json"}};
    sendChat(std::make_shared<ChatCall>(ChatCall{context, chat, model, prompt, request, std::move(done)}),
             true);
}

} // namespace Ollama
