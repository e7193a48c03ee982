#include "assistant/Ollama.h"

#include "assistant/OllamaWire.h"
#include "model/BoundedNetworkAccess.h"
#include "model/BoundedReply.h"
#include "model/UserDefaults.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// Paths are appended to the base text as they stand.
std::optional<QUrl> endpoint(const QString& path) {
    const QUrl url(Ollama::serverBase() + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// An answer that is not HTTP: the request itself failed.
std::optional<int> httpStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

AIError transportError(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return AIError{QStringLiteral("Ollama не ответил вовремя")};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return AIError{QStringLiteral("Не удалось подключиться к Ollama: ") + reply.errorString()};
    default:
        return AIError{QStringLiteral("Ошибка связи с Ollama: ") + reply.errorString()};
    }
}

// Calls `answered` with the HTTP status and body once, in `context`, or `done` with the error of a
// request that got no answer or passed a limit.
template <typename T>
void whenAnswered(QNetworkReply* reply, QObject* context, const ReplyLimits& limits,
                  std::function<void(Result<T, AIError>)> done,
                  std::function<void(int, const QByteArray&)> answered) {
    readBounded(
        reply, context, limits,
        [limits, done = std::move(done),
         answered = std::move(answered)](QNetworkReply& answer, const QByteArray& body, ReplyEnd end) {
            if (end != ReplyEnd::Finished) {
                done(AIError{QStringLiteral("Ошибка связи с Ollama: ") + replyLimitText(end, limits)});
            } else if (const std::optional<int> status = httpStatus(answer)) {
                answered(*status, body);
            } else {
                done(transportError(answer));
            }
        });
}

struct ChatCall {
    BoundedNetworkAccess* network;
    QObject* context;
    ReplyLimits limits;
    QNetworkRequest request;
    QString model;
    QString prompt;
    QString text;
    std::function<void(Result<Ollama::AIPlan, AIError>)> done;
};

void sendChat(std::shared_ptr<ChatCall> call, bool withThink) {
    QNetworkReply* reply = call->network->post(
        call->request, OllamaWire::chatBody(call->model, call->prompt, call->text, withThink));
    whenAnswered<Ollama::AIPlan>(reply, call->context, call->limits, call->done,
                                 [call, withThink](int status, const QByteArray& body) {
                                     if (withThink && status == 400 && body.contains("think")) {
                                         sendChat(call, false);
                                         return;
                                     }
                                     call->done(OllamaWire::decodeAnswer(status, body));
                                 });
}

} // namespace

namespace Ollama {

QString serverBase() {
    const QVariant stored = UserDefaults::open()->value(QStringLiteral("aiOllamaURL"));
    return stored.isValid() ? stored.toString() : defaultServer;
}

void models(BoundedNetworkAccess& network, QObject* context,
            std::function<void(Result<QStringList, AIError>)> done, const Limits& limits) {
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/tags"));
    if (!url) {
        done(QStringList{});
        return;
    }
    whenAnswered<QStringList>(network.get(QNetworkRequest(*url)), context,
                              {limits.modelsMaxBytes, limits.modelsDeadlineMs}, done,
                              [done](int, const QByteArray& body) { done(OllamaWire::modelNames(body)); });
}

void plan(BoundedNetworkAccess& network, const AppData& data, const QString& request, const QString& model,
          QObject* context, std::function<void(Result<AIPlan, AIError>)> done, const Limits& limits) {
    // The prompt is made from the data now, before any network wait.
    const QString prompt = OllamaWire::systemPrompt(data, request);
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/chat"));
    if (!url) {
        done(AIError{QStringLiteral("Некорректный адрес Ollama")});
        return;
    }
    QNetworkRequest chat(*url);
    chat.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    sendChat(std::make_shared<ChatCall>(ChatCall{&network,
                                                 context,
                                                 {limits.chatMaxBytes, limits.chatDeadlineMs},
                                                 chat,
                                                 model,
                                                 prompt,
                                                 request,
                                                 std::move(done)}),
             true);
}

} // namespace Ollama
