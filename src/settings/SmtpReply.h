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

// Takes the first complete reply from the front of the received bytes. While no complete reply is
// there, returns nothing and leaves the bytes as they are; bytes after the reply stay for the next one.
// Lines end in CRLF or a bare LF; lines without a three-character code are skipped.
std::optional<SmtpReply> takeReply(QByteArray& received);

} // namespace Smtp
