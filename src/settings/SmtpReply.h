#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One complete server reply: the code of its last line and the texts of its lines joined by LF.
struct SmtpReply {
    int code = 0;
    QString text;

    bool operator==(const SmtpReply&) const = default;
};

namespace Smtp {

// The most one reply may hold: a server that goes on past either is refused.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
constexpr qsizetype kMaxReplyLines = 1000;

// Reads one reply from received bytes as they come: complete lines are taken from the front of the
// buffer as they arrive, so each byte is looked at once, however the reply is split.
class ReplyReader {
public:
    // The reply, once its last line is in `received`; bytes after it stay there for the next one.
    std::optional<SmtpReply> take(QByteArray& received);
    // Whether the reply so far, with the line still open in `received`, is beyond the limits.
    bool tooLong(const QByteArray& received) const;

private:
    SmtpReply m_reply;
    qsizetype m_bytes = 0; // of the lines taken
    qsizetype m_lines = 0;
};

// Takes the first complete reply from the front of the received bytes. While no complete reply is
// there, returns nothing and leaves the bytes as they are; bytes after the reply stay for the next one.
// Lines end in CRLF or a bare LF; lines without a three-character code are skipped.
std::optional<SmtpReply> takeReply(QByteArray& received);

} // namespace Smtp
