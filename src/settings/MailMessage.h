#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "model/Settings.h"
#include "settings/SmtpError.h"

// One invoice e-mail: a short text and the invoice PDF as its attachment.
struct OutgoingMail {
    QString to;
    // The copy recipient (the sender's own address for a copy to self).
    std::optional<QString> cc;
    QString subject;
    QString body;
    QString attachmentName;
    QByteArray attachmentData;

    bool operator==(const OutgoingMail&) const = default;
};

namespace Smtp {

// The MIME text sent after DATA, as UTF-8 bytes: dot-stuffed and ending with the line ".".
// Each call makes a new boundary and Message-ID and stamps the current time.
QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail);
// The same with a given boundary, date and left part of the Message-ID, so the bytes can be checked.
QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail, const QString& boundary,
                        const QDateTime& date, const QString& messageIdLeft);
// "<left@domain>", the domain of the sender's address in its ASCII form; "localhost" when the
// address has none.
QString messageId(const EmailSettings& st, const QString& left);

// The first address of the sender, recipient and copy recipient that cannot go into "<…>" of a
// command or header as it stands: one holding a control character, a line break, "<" or ">".
// Also one without a single "@" between two parts, one with white space, one whose part before "@"
// is not ASCII, or one whose domain has no ASCII form.
std::optional<SmtpError> checkAddresses(const EmailSettings& st, const OutgoingMail& mail);
bool isSafeAddress(const QString& address);
// The address as commands and headers carry it: a domain with other than ASCII letters in its
// ASCII (IDNA) form, "info@пример.рф" as "info@xn--e1afmkfd.xn--p1ai"; none when the part before
// "@" is not ASCII (the server would need SMTPUTF8) or the domain has no ASCII form.
std::optional<QString> asciiAddress(const QString& address);
// The text on one line, each line break (CR LF, CR, LF and the Unicode ones) turned into a space:
// a header's text never breaks the header.
QString singleLine(const QString& text);

// A text as RFC 2047 Base64 encoded words of at most 75 characters each, split between whole
// characters and joined by a folding line break, so long texts never make an overlong line.
QString encodeHeader(const QString& text);
// Base64 in lines of 76 characters, each ended by CRLF; empty bytes give an empty text.
QString base64Chunked(const QByteArray& bytes);
// "Fri, 5 Sep 2025 14:03:07 +0300": English names, the zone as a signed offset.
QString messageDate(const QDateTime& moment);
// True when the copy goes to an address other than the recipient's.
bool hasDistinctCopy(const OutgoingMail& mail);

} // namespace Smtp
