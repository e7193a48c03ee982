#pragma once

// A local HTTP server that answers as the model server does, from a queue of canned answers,
// and keeps every request it was sent.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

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
    };

    OllamaServer();
    QString base() const;
    void answer(int status, const QByteArray& body) { m_answers.append({status, body}); }
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QList<Answer> m_answers;
    QList<Request> m_requests;
};
