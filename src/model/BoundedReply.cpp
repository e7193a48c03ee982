/*
 * Reads a network reply under a size cap and a deadline and reports how it ended. A helper object
 * owned by the reply listens to its signals, gathers the body as it arrives and passes through one
 * closing step, whether the reply finished by itself or a limit stopped it. That step hands the
 * caller the result and schedules the reply for deletion, and the helper goes with it. The
 * remaining functions word the limit that was hit, in Russian.
 */
#include "model/BoundedReply.h"

#include "model/BoundedNetworkAccess.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// What the network layer holds for the reply before it is taken: it stops reading from the
// connection while this buffer is full.
constexpr qint64 kReadBufferBytes = 256 * 1024;

class BoundedRead : public QObject {
public:
    BoundedRead(QNetworkReply* reply, QObject* context, const ReplyLimits& limits, ReplyFinished finished)
        : QObject(reply)
        , m_reply(reply)
        , m_context(context)
        , m_limits(limits)
        , m_finished(std::move(finished)) {
        reply->setReadBufferSize(kReadBufferBytes);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { stop(ReplyEnd::PastDeadline); });
        // A zero or negative limit fires on the next pass of the event loop; it doesn't mean
        // waiting without end.
        m_deadline.start(std::max(0, limits.deadlineMs));
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
            // A declared length equal to the cap is still accepted. Without a declared length, the
            // count in take() is what enforces the cap.
            if (declared.isValid() && declared.toLongLong() > m_limits.maxBodyBytes) {
                stop(ReplyEnd::TooLarge);
            } else if (declared.isValid() && declared.toLongLong() > 0) {
                m_body.reserve(declared.toLongLong()); // grown once, not copied as it grows
            }
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        // With `context` as receiver, this connection goes when the context does; the deadline can
        // still end the read then.
        connect(reply, &QNetworkReply::finished, context, [this] { end(); });
    }

private:
    void take() {
        if (m_end != ReplyEnd::Finished || m_done) {
            return;
        }
        // Never more than one byte past the cap is held: enough to know it was passed.
        m_body += m_reply->read(std::max<qint64>(m_limits.maxBodyBytes + 1 - m_body.size(), 0));
        // With a cap of 10 and 8 bytes held, at most 3 are read; an 11th byte ends the read.
        if (m_body.size() > m_limits.maxBodyBytes) {
            stop(ReplyEnd::TooLarge);
        }
    }

    void stop(ReplyEnd why) {
        if (m_done || m_end != ReplyEnd::Finished) {
            return;
        }
        // Set before abort(), which can emit finished at once and so run end() with this reason.
        m_end = why;
        m_body = QByteArray();
        m_reply->abort(); // finishes the reply, which ends this read
        // Does nothing if abort() already led to end(); needed when the context is gone and its
        // connection with it.
        end();
    }

    void end() {
        if (m_done) {
            return;
        }
        m_done = true;
        m_deadline.stop();
        if (m_end == ReplyEnd::Finished && BoundedNetworkAccess::headTooLarge(*m_reply)) {
            m_end = ReplyEnd::TooLarge;
        }
        if (m_end == ReplyEnd::Finished) {
            // Takes what was still buffered when the reply finished, under the same cap.
            m_body += m_reply->read(std::max<qint64>(m_limits.maxBodyBytes + 1 - m_body.size(), 0));
            if (m_body.size() > m_limits.maxBodyBytes || m_reply->bytesAvailable() > 0) {
                m_end = ReplyEnd::TooLarge;
                m_body = QByteArray();
            }
        }
        const QByteArray body = std::move(m_body);
        const ReplyFinished finished = std::move(m_finished);
        // Deletion waits for the event loop, so the reply is still valid in the callback, but must
        // not be kept after it.
        m_reply->deleteLater();
        if (m_context) {
            finished(*m_reply, body, m_end);
        }
    }

    QNetworkReply* m_reply;
    QPointer<QObject> m_context;
    ReplyLimits m_limits;
    ReplyFinished m_finished;
    QTimer m_deadline;
    QByteArray m_body;
    // Finished also stands for "no limit hit yet" while the read is running.
    ReplyEnd m_end = ReplyEnd::Finished;
    bool m_done = false;
};

// Whole megabytes show as МБ, other sizes from 1024 up as КБ rounded down: 1572864 gives "1536
// КБ".
QString sizeText(qint64 bytes) {
    constexpr qint64 kMB = 1024 * 1024;
    if (bytes >= kMB && bytes % kMB == 0) {
        return QString::number(bytes / kMB) + QStringLiteral(" МБ");
    }
    if (bytes >= 1024) {
        return QString::number(bytes / 1024) + QStringLiteral(" КБ");
    }
    return QString::number(bytes) + QStringLiteral(" байт");
}

// 60000 gives "60 с", 1500 gives "1,5 с".
QString secondsText(int ms) {
    const QString number = ms % 1000 == 0 ? QString::number(ms / 1000)
                                          : QString::number(ms / 1000.0, 'g', 6).replace(u'.', u',');
    return number + QStringLiteral(" с");
}

} // namespace

void readBounded(QNetworkReply* reply, QObject* context, const ReplyLimits& limits, ReplyFinished finished) {
    new BoundedRead(reply, context, limits, std::move(finished));
}

QString replyLimitText(ReplyEnd end, const ReplyLimits& limits) {
    switch (end) {
    case ReplyEnd::TooLarge:
        return QStringLiteral("ответ сервера больше ") + sizeText(limits.maxBodyBytes) +
               QStringLiteral(" — чтение прервано");
    case ReplyEnd::PastDeadline:
        return QStringLiteral("сервер не ответил за ") + secondsText(limits.deadlineMs);
    case ReplyEnd::Finished:
        break;
    }
    return QString();
}
