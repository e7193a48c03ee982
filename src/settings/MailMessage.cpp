/*
 * Builds a MIME mail with a text body and one PDF attachment as bytes for the SMTP DATA phase, and
 * checks its addresses. The short buildMessage() makes the boundary, date and id and calls the
 * longer one, which joins the header, both parts and the closing boundary and then applies
 * dot-stuffing. checkAddresses() has to be called beforehand, since building reports no errors.
 * The names and the subject pass through singleLine() and then encodeHeader(), so a line break in
 * them cannot begin a new header.
 */
#include "settings/MailMessage.h"

#include <algorithm>
#include <cstdlib>

#include <QLocale>
#include <QUrl>
#include <QUuid>

namespace {

const QString kCrlf = QStringLiteral("\r\n");

// "=?UTF-8?B?" + Base64 + "?=" stays within 75 characters with at most 60 Base64 characters.
constexpr qsizetype kMaxWordBytes = 45;

bool isUtf8Continuation(char byte) {
    // Continuation bytes have the top bits 10. "я" is D1 8F: 8F & C0 gives 80, a continuation,
    // while D1 & C0 gives C0, the start of a character.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

QString encodedWord(const QByteArray& utf8) {
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(utf8.toBase64()) + QStringLiteral("?=");
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// "<" + the address in its ASCII form + ">"; as it stands when it has none (checkAddresses
// refuses such an address before anything is sent).
QString bracketed(const QString& address) {
    return QLatin1Char('<') + Smtp::asciiAddress(address).value_or(address) + QLatin1Char('>');
}

QString sender(const EmailSettings& st) {
    const QString address = bracketed(st.fromEmail);
    return st.fromName.isEmpty()
               ? address
               : Smtp::encodeHeader(Smtp::singleLine(st.fromName)) + QLatin1Char(' ') + address;
}

QString zoneOffset(int seconds) {
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is taken off first so that the division works on a positive number: −12600 seconds
    // make 210 minutes and then "-0330".
    const int minutes = std::abs(seconds) / 60;
    return sign + QStringLiteral("%1%2")
                      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString header(const EmailSettings& st, const OutgoingMail& mail, const QString& boundary,
               const QDateTime& date, const QString& messageIdLeft) {
    QString text = QStringLiteral("From: ") + sender(st) + kCrlf;
    text += QStringLiteral("To: ") + bracketed(mail.to) + kCrlf;
    // This test also ensures that mail.cc is set before it is dereferenced.
    if (Smtp::hasDistinctCopy(mail)) {
        text += QStringLiteral("Cc: ") + bracketed(*mail.cc) + kCrlf;
    }
    text += QStringLiteral("Subject: ") + Smtp::encodeHeader(Smtp::singleLine(mail.subject)) + kCrlf;
    text += QStringLiteral("Date: ") + Smtp::messageDate(date) + kCrlf;
    text += QStringLiteral("Message-ID: ") + Smtp::messageId(st, messageIdLeft) + kCrlf;
    text += QStringLiteral("MIME-Version: 1.0") + kCrlf;
    text +=
        QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + boundary + QLatin1Char('"') + kCrlf;
    // The additional line break forms the blank line that ends the headers.
    return text + kCrlf;
}

QString bodyPart(const OutgoingMail& mail, const QString& boundary) {
    QString text = QStringLiteral("--") + boundary + kCrlf;
    text += QStringLiteral("Content-Type: text/plain; charset=utf-8") + kCrlf;
    text += QStringLiteral("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
    // Each Base64 line ends with a line break, so the boundary that follows starts on a line of
    // its own.
    return text + Smtp::base64Chunked(mail.body.toUtf8());
}

QString attachmentPart(const OutgoingMail& mail, const QString& boundary) {
    const QString name = Smtp::encodeHeader(Smtp::singleLine(mail.attachmentName));
    QString text = QStringLiteral("--") + boundary + kCrlf;
    text += QStringLiteral("Content-Type: application/pdf; name=\"") + name + QLatin1Char('"') + kCrlf;
    text += QStringLiteral("Content-Transfer-Encoding: base64") + kCrlf;
    text += QStringLiteral("Content-Disposition: attachment; filename=\"") + name + QLatin1Char('"') + kCrlf +
            kCrlf;
    return text + Smtp::base64Chunked(mail.attachmentData);
}

// A line starting with "." would otherwise end the DATA section early.
QString dotStuffed(QString text) {
    // Only lines after a line break are covered, so the text must not itself begin with a dot; a
    // built message begins with "From: ".
    text.replace(QStringLiteral("\r\n."), QStringLiteral("\r\n.."));
    // The final dot must stand alone on its line to end the data, so the text before it has to end
    // with a line break.
    if (!text.endsWith(kCrlf)) {
        text += kCrlf;
    }
    return text + QStringLiteral(".") + kCrlf;
}

} // namespace

namespace Smtp {

QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail) {
    const auto unique = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    return buildMessage(st, mail, QStringLiteral("zarnik-") + unique(), QDateTime::currentDateTime(),
                        unique());
}

QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail, const QString& boundary,
                        const QDateTime& date, const QString& messageIdLeft) {
    QString text = header(st, mail, boundary, date, messageIdLeft);
    text += bodyPart(mail, boundary);
    text += attachmentPart(mail, boundary);
    // The two trailing hyphens mark the last boundary, after which no part follows.
    text += QStringLiteral("--") + boundary + QStringLiteral("--") + kCrlf;
    // Dot-stuffing comes last so that it covers the headers and both parts.
    return dotStuffed(text).toUtf8();
}

bool isSafeAddress(const QString& address) {
    for (const QChar c : address) {
        // A control character such as CR or LF could end the header line or the SMTP command
        // early, and an angle bracket could close the pair that bracketed() puts around the
        // address.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

// One "@" with something on each side and no white space: what MAIL FROM, RCPT TO and the
// Message-ID can carry. Empty is no address at all, and left to the caller.
bool hasAddressShape(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // In "a@b" the sign is at 1, below the last index 2, so it passes; "a@" fails that test, and
    // "a@@b" fails because the first and last signs differ.
    const bool oneAt = at > 0 && at == address.lastIndexOf(QLatin1Char('@')) && at < address.size() - 1;
    return address.isEmpty() ||
           (oneAt && std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); }));
}

std::optional<SmtpError> checkAddresses(const EmailSettings& st, const OutgoingMail& mail) {
    QStringList addresses{st.fromEmail, mail.to};
    if (mail.cc) {
        addresses.append(*mail.cc);
    }
    for (const QString& address : addresses) {
        // The first address that fails is reported, in the order sender, recipient, copy. An empty
        // one passes all three tests, so the caller has to check for it.
        if (!isSafeAddress(address) || !hasAddressShape(address) || !asciiAddress(address)) {
            return SmtpError::invalidAddress(address);
        }
    }
    return std::nullopt;
}

std::optional<QString> asciiAddress(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Only a domain can be converted to ASCII, so any other character before the last "@" gives
    // none. Without an "@" the whole text must be ASCII.
    if (!isAscii(QStringView(address).left(at < 0 ? address.size() : at))) {
        return std::nullopt;
    }
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    if (isAscii(domain)) {
        return address;
    }
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty()) {
        return std::nullopt;
    }
    // at + 1 keeps the "@" with the local part, and only the domain after it is replaced.
    return address.left(at + 1) + QString::fromLatin1(ace);
}

QString singleLine(const QString& text) {
    QString line = text;
    // The pair is replaced first so that it becomes one space; the loop alone would make two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line) {
        switch (c.unicode()) {
        case u'\r':
        case u'\n':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return line;
}

QString encodeHeader(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QStringList words;
    qsizetype from = 0;
    // The body runs at least once, so an empty text still gives one encoded word with nothing in
    // it.
    do {
        qsizetype to = std::min(from + kMaxWordBytes, utf8.size());
        // Steps back to the start of a character, because each encoded word must decode by itself.
        // With 44 ASCII letters and then "я", byte 45 is a continuation, so the word ends at 44
        // and "я" opens the next one. At most three steps are needed, so every round moves
        // forward.
        while (to < utf8.size() && isUtf8Continuation(utf8.at(to))) {
            --to;
        }
        words.append(encodedWord(utf8.mid(from, to - from)));
        from = to;
    } while (from < utf8.size());
    // The line break and space fold the header; mail readers drop white space between adjacent
    // encoded words, so the text joins up again.
    return words.join(QStringLiteral("\r\n "));
}

QString base64Chunked(const QByteArray& bytes) {
    const QByteArray base64 = bytes.toBase64();
    QString text;
    // MIME limits Base64 lines to 76 characters. 100 bytes give 136 characters, split into lines
    // of 76 and 60; empty input gives no line at all.
    for (qsizetype at = 0; at < base64.size(); at += 76) {
        text += QString::fromLatin1(base64.mid(at, 76)) + kCrlf;
    }
    return text;
}

QString messageDate(const QDateTime& moment) {
    // Mail dates need English day and month names whatever the user's locale is.
    const QLocale posix = QLocale::c();
    return posix.toString(moment, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
           zoneOffset(moment.offsetFromUtc());
}

QString messageId(const EmailSettings& st, const QString& left) {
    const QString address = asciiAddress(st.fromEmail).value_or(QString());
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    // "localhost" stands in when the sender has no domain or no ASCII form, so that the id always
    // has a right-hand side.
    return QLatin1Char('<') + left + QLatin1Char('@') +
           (domain.isEmpty() ? QStringLiteral("localhost") : domain) + QLatin1Char('>');
}

bool hasDistinctCopy(const OutgoingMail& mail) {
    // Case is ignored, so a copy address that differs from the recipient only in capitals gets no
    // Cc line.
    return mail.cc && mail.cc->toLower() != mail.to.toLower();
}

} // namespace Smtp
