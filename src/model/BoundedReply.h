#pragma once

// A network reply read with two bounds: its body is taken as it arrives and the request is ended
// once the body passes a size, and the whole request is ended at a wall-clock deadline. A peer
// that never stops sending, or sends a byte now and then, holds neither the caller nor its memory.

#include <QByteArray>
#include <QString>

#include <functional>

class QNetworkReply;
class QObject;

struct ReplyLimits {
    qint64 maxBodyBytes = 0;
    int deadlineMs = 0; // from the moment the reply is handed to readBounded
};

enum class ReplyEnd {
    Finished,     // the reply ended by itself; its status and error are its own
    TooLarge,     // aborted: the body passed maxBodyBytes
    PastDeadline, // aborted: the deadline came first
};

using ReplyFinished = std::function<void(QNetworkReply& reply, const QByteArray& body, ReplyEnd end)>;

// Calls `finished` once, in `context`, when the reply ends; the body is empty unless it ended by
// itself. The reply is deleted afterwards.
void readBounded(QNetworkReply* reply, QObject* context, const ReplyLimits& limits, ReplyFinished finished);

// "ответ сервера больше 8 МБ — чтение прервано", "сервер не ответил за 60 с", to follow a
// caller's own words; empty for Finished.
QString replyLimitText(ReplyEnd end, const ReplyLimits& limits);
