/*
 * Answers each request with the oldest queued response, or with a 500 when none is queued.
 */
#include "OllamaServer.h"

OllamaServer::OllamaServer() {
    m_peer.start([this](const HttpRequest&) {
        return m_answers.isEmpty() ? HttpResponse{500, "no answer queued"} : m_answers.takeFirst();
    });
}

QString OllamaServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_peer.serverPort());
}
