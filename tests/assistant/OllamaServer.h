#pragma once

// A local HTTP server that answers as the model server does, from a queue of canned answers,
// and keeps every request it was sent.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class OllamaServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        bool held = false;      // sent only on release()
        bool endless = false;   // the body, then spaces without end
        int dripMs = 0;         // the body, then spaces, one byte at a time this many ms apart
        QByteArray endlessHead; // when set: the status line, then this piece without end
    };

    OllamaServer();
    QString base() const;
    void answer(int status, const QByteArray& body) { m_answers.append({status, body, false, false, 0, {}}); }
    // The request that takes this answer waits for release() (a model that answers late).
    void answerOnRelease(int status, const QByteArray& body) {
        m_answers.append({status, body, true, false, 0, {}});
    }
    void answerEndlessly(const QByteArray& body) { m_answers.append({200, body, false, true, 0, {}}); }
    void answerDripping(const QByteArray& body, int ms) {
        m_answers.append({200, body, false, false, ms, {}});
    }
    // Headers that never end: header lines without end, or one line that never ends.
    void answerWithEndlessHead(const QByteArray& piece) {
        m_answers.append({200, {}, false, true, 0, piece});
    }
    // Sends the held answer, when its client is still connected.
    void release();
    const QList<Request>& requests() const { return m_requests; }
    // Clients that closed their connection while their answer was held.
    int abandoned() const { return m_abandoned; }
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }

private:
    void serve(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const Answer& answer);
    void sendEndlessly(QTcpSocket* socket, const Answer& answer);
    static void drip(QTcpSocket* socket, const Answer& answer);

    QTcpServer m_server;
    QList<Answer> m_answers;
    QList<Request> m_requests;
    QPointer<QTcpSocket> m_heldSocket;
    Answer m_heldAnswer;
    int m_abandoned = 0;
    qint64 m_endlessBytesSent = 0;
};
