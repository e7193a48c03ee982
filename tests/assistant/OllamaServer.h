#pragma once

// The model server as the tests see it: the shared loopback peer answering from a queue of canned
// answers, keeping every request it was sent.

#include "HttpPeer.h"

#include <QString>

class OllamaServer {
public:
    OllamaServer();
    QString base() const;
    void answer(int status, const QByteArray& body) { m_answers.append({status, body}); }
    // The request that takes this answer waits for release() (a model that answers late).
    void answerOnRelease(int status, const QByteArray& body) {
        HttpResponse held{status, body};
        held.held = true;
        m_answers.append(held);
    }
    void answerEndlessly(const QByteArray& body) { m_answers.append({200, body, false, true}); }
    void answerDripping(const QByteArray& body, int ms) { m_answers.append({200, body, false, false, ms}); }
    // Headers that never end: header lines without end, or one line that never ends.
    void answerWithEndlessHead(const QByteArray& piece) {
        HttpResponse endless;
        endless.endlessPiece = piece;
        m_answers.append(endless);
    }
    // Sends the held answer, when its client is still connected.
    void release() { m_peer.release(); }
    const QList<HttpRequest>& requests() const { return m_peer.requests; }
    // Clients that closed their connection while their answer was held.
    int abandoned() const { return m_peer.abandoned(); }
    qint64 endlessBytesSent() const { return m_peer.endlessBytesSent; }

private:
    HttpPeer m_peer;
    QList<HttpResponse> m_answers;
};
