#include "assistant/Ollama.h"

#include "assistant/OllamaWire.h"
#include "model/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

constexpr int modelsTimeoutMs = 10'000;
constexpr int chatTimeoutMs = 180'000;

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

// Calls `finished` with the reply once, in `context`; the reply is deleted afterwards.
void whenFinished(QNetworkReply* reply, QObject* context, std::function<void(QNetworkReply&)> finished) {
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, finished = std::move(finished)] {
        finished(*reply);
        reply->deleteLater();
    });
}

struct ChatCall {
    QNetworkAccessManager* network;
    QObject* context;
    QNetworkRequest request;
    QString model;
    QString prompt;
    QString text;
    std::function<void(Result<Ollama::AIPlan, AIError>)> done;
};

void sendChat(std::shared_ptr<ChatCall> call, bool withThink) {
    QNetworkReply* reply = call->network->post(
        call->request, OllamaWire::chatBody(call->model, call->prompt, call->text, withThink));
    whenFinished(reply, call->context, [call, withThink](QNetworkReply& answer) {
        const std::optional<int> status = httpStatus(answer);
        if (!status) {
            call->done(transportError(answer));
            return;
        }
        const QByteArray body = answer.readAll();
        if (withThink && *status == 400 && QString::fromUtf8(body).contains(QStringLiteral("think"))) {
            sendChat(call, false);
            return;
        }
        call->done(OllamaWire::decodeAnswer(*status, body));
    });
}

} // namespace

namespace Ollama {

QString serverBase() {
    const QVariant stored = UserDefaults::open()->value(QStringLiteral("aiOllamaURL"));
    return stored.isValid() ? stored.toString() : defaultServer;
}

void models(QNetworkAccessManager& network, QObject* context,
            std::function<void(Result<QStringList, AIError>)> done) {
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/tags"));
    if (!url) {
        done(QStringList{});
        return;
    }
    QNetworkRequest request(*url);
    request.setTransferTimeout(modelsTimeoutMs);
    whenFinished(network.get(request), context, [done = std::move(done)](QNetworkReply& reply) {
        if (!httpStatus(reply)) {
            done(transportError(reply));
            return;
        }
        done(OllamaWire::modelNames(reply.readAll()));
    });
}

void plan(QNetworkAccessManager& network, const AppData& data, const QString& request, const QString& model,
          QObject* context, std::function<void(Result<AIPlan, AIError>)> done) {
    // The prompt is made from the data now, before any network wait.
    const QString prompt = OllamaWire::systemPrompt(data, request);
    const std::optional<QUrl> url = endpoint(QStringLiteral("/api/chat"));
    if (!url) {
        done(AIError{QStringLiteral("Некорректный адрес Ollama")});
        return;
    }
    QNetworkRequest chat(*url);
    chat.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    chat.setTransferTimeout(chatTimeoutMs);
    sendChat(std::make_shared<ChatCall>(
                 ChatCall{&network, context, chat, model, prompt, request, std::move(done)}),
             true);
}

} // namespace Ollama
