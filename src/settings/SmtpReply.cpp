/*
 * Cuts server replies out of a growing byte buffer. Complete lines leave the buffer and gather in
 * the reader until one marked as last closes the reply, so the same reader must be used for every
 * call on one reply. A partial line waits in the buffer for more bytes.
 */
#include "settings/SmtpReply.h"

namespace {

// The first three characters read as a decimal number; a leading sign is accepted, as when reading
// any integer, so "+25" is 25.
std::optional<int> lineCode(const QString& line) {
    if (line.size() < 3) {
        return std::nullopt;
    }
    const QStringView head = QStringView(line).left(3);
    const qsizetype digitsFrom = (head[0] == QLatin1Char('+') || head[0] == QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = digitsFrom; i < head.size(); ++i) {
        if (head[i] < QLatin1Char('0') || head[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const int magnitude = head.mid(digitsFrom).toInt();
    return head[0] == QLatin1Char('-') ? -magnitude : magnitude;
}

// Needs a line that lineCode accepted, so at least three characters: "250" and "250 ok" end a
// reply, "250-ok" does not.
bool isLastLine(const QString& line) {
    return line.size() == 3 || line.at(3) == QLatin1Char(' ');
}

} // namespace

namespace Smtp {

std::optional<SmtpReply> ReplyReader::take(QByteArray& received) {
    qsizetype consumed = 0;
    std::optional<SmtpReply> complete;
    while (!complete) {
        const qsizetype lf = received.indexOf('\n', consumed);
        if (lf < 0) {
            break;
        }
        qsizetype end = lf;
        // The first test keeps an empty line from looking at the byte before its start.
        if (end > consumed && received.at(end - 1) == '\r') {
            --end;
        }
        const QString line = QString::fromUtf8(received.constData() + consumed, end - consumed);
        m_bytes += lf + 1 - consumed;
        ++m_lines;
        consumed = lf + 1;
        const std::optional<int> code = lineCode(line);
        if (!code) {
            continue;
        }
        if (!m_reply.text.isEmpty()) {
            m_reply.text += QLatin1Char('\n');
        }
        m_reply.text += line.mid(4);
        if (isLastLine(line)) {
            // The codes of earlier lines are dropped: "250-a" then "250 b" gives 250 and "a\nb".
            m_reply.code = *code;
            complete = std::move(m_reply);
            *this = ReplyReader();
        }
    }
    received.remove(0, consumed);
    return complete;
}

bool ReplyReader::tooLong(const QByteArray& received) const {
    return m_lines > kMaxReplyLines || m_bytes + received.size() > kMaxReplyBytes;
}

std::optional<SmtpReply> takeReply(QByteArray& received) {
    // Works on a copy because take removes lines even when the reply is still open.
    QByteArray rest = received;
    std::optional<SmtpReply> reply = ReplyReader().take(rest);
    if (reply) {
        received = std::move(rest);
    }
    return reply;
}

} // namespace Smtp
