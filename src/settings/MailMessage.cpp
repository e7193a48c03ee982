#include "settings/MailMessage.h"

#include <cstdlib>

#include <QLocale>
#include <QUuid>

namespace {

const QString kCrlf = QStringLiteral("\r\n");

// "=?UTF-8?B?" + Base64 + "?=" stays within 75 characters with at most 60 Base64 characters.
constexpr qsizetype kMaxWordBytes = 45;

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

QString encodedWord(const QByteArray& utf8) {
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(utf8.toBase64()) + QStringLiteral("?=");
}

QString sender(const EmailSettings& st) {
    const QString address = QLatin1Char('<') + st.fromEmail + QLatin1Char('>');
    return st.fromName.isEmpty() ? address : Smtp::encodeHeader(st.fromName) + QLatin1Char(' ') + address;
}

QString zoneOffset(int seconds) {
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return sign + QStringLiteral("%1%2")
                      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString header(const EmailSettings& st, const OutgoingMail& mail, const QString& boundary,
               const QDateTime& date) {
    QString text = QStringLiteral("From: ") + sender(st) + kCrlf;
    text += QStringLiteral("To: <") + mail.to + QLatin1Char('>') + kCrlf;
    if (Smtp::hasDistinctCopy(mail)) {
        text += QStringLiteral("Cc: <") + *mail.cc + QLatin1Char('>') + kCrlf;
    }
    text += QStringLiteral("Subject: ") + Smtp::encodeHeader(mail.subject) + kCrlf;
    text += QStringLiteral("Date: ") + Smtp::messageDate(date) + kCrlf;
    text += QStringLiteral("MIME-Version: 1.0") + kCrlf;
    text +=
        QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + boundary + QLatin1Char('"') + kCrlf;
    return text + kCrlf;
}

QString bodyPart(const OutgoingMail& mail, const QString& boundary) {
    QString text = QStringLiteral("--") + boundary + kCrlf;
    text += QStringLiteral("Content-Type: text/plain; charset=utf-8") + kCrlf;
    text += QStringLiteral("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
    return text + Smtp::base64Chunked(mail.body.toUtf8());
}

QString attachmentPart(const OutgoingMail& mail, const QString& boundary) {
    const QString name = Smtp::encodeHeader(mail.attachmentName);
    QString text = QStringLiteral("--") + boundary + kCrlf;
    text += QStringLiteral("Content-Type: application/pdf; name=\"") + name + QLatin1Char('"') + kCrlf;
    text += QStringLiteral("Content-Transfer-Encoding: base64") + kCrlf;
    text += QStringLiteral("Content-Disposition: attachment; filename=\"") + name + QLatin1Char('"') + kCrlf +
            kCrlf;
    return text + Smtp::base64Chunked(mail.attachmentData);
}

// A line starting with "." would otherwise end the DATA section early.
QString dotStuffed(QString text) {
    text.replace(QStringLiteral("\r\n."), QStringLiteral("\r\n.."));
    if (!text.endsWith(kCrlf)) {
        text += kCrlf;
    }
    return text + QStringLiteral(".") + kCrlf;
}

} // namespace

namespace Smtp {

QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail) {
    const QString boundary =
        QStringLiteral("zarnik-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    return buildMessage(st, mail, boundary, QDateTime::currentDateTime());
}

QByteArray buildMessage(const EmailSettings& st, const OutgoingMail& mail, const QString& boundary,
                        const QDateTime& date) {
    QString text = header(st, mail, boundary, date);
    text += bodyPart(mail, boundary);
    text += attachmentPart(mail, boundary);
    text += QStringLiteral("--") + boundary + QStringLiteral("--") + kCrlf;
    return dotStuffed(text).toUtf8();
}

bool isSafeAddress(const QString& address) {
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

std::optional<SmtpError> checkAddresses(const EmailSettings& st, const OutgoingMail& mail) {
    QStringList addresses{st.fromEmail, mail.to};
    if (mail.cc) {
        addresses.append(*mail.cc);
    }
    for (const QString& address : addresses) {
        if (!isSafeAddress(address)) {
            return SmtpError::invalidAddress(address);
        }
    }
    return std::nullopt;
}

QString encodeHeader(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QStringList words;
    qsizetype from = 0;
    do {
        qsizetype to = std::min(from + kMaxWordBytes, utf8.size());
        while (to < utf8.size() && isUtf8Continuation(utf8.at(to))) {
            --to;
        }
        words.append(encodedWord(utf8.mid(from, to - from)));
        from = to;
    } while (from < utf8.size());
    return words.join(QStringLiteral("\r\n "));
}

QString base64Chunked(const QByteArray& bytes) {
    const QByteArray base64 = bytes.toBase64();
    QString text;
    for (qsizetype at = 0; at < base64.size(); at += 76) {
        text += QString::fromLatin1(base64.mid(at, 76)) + kCrlf;
    }
    return text;
}

QString messageDate(const QDateTime& moment) {
    const QLocale posix = QLocale::c();
    return posix.toString(moment, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
           zoneOffset(moment.offsetFromUtc());
}

bool hasDistinctCopy(const OutgoingMail& mail) {
    return mail.cc && mail.cc->toLower() != mail.to.toLower();
}

} // namespace Smtp
