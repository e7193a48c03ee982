/*
 * Turns an error's kind, number and text into the Russian sentence a user reads. The number means
 * different things by kind: a reply code for Unexpected, milliseconds for the two timeouts. Text
 * from the server is flattened to one line on the way, since a reply may span several.
 */
#include "settings/SmtpError.h"

#include <QRegularExpression>

#include "model/DisplayText.h"

namespace {

// A server's words (lines of a reply, a reason with the socket's words after it) as one line of a
// status text.
QString oneLine(const QString& text) {
    // A run of breaks counts as one separator, so "a\r\n\r\nb" becomes "a b".
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        line = DisplayText::printable(line.trimmed());
    }
    return lines.join(QLatin1Char(' '));
}

// The mail service of the second provider preset, named as its users know it.
const char16_t kSecondServiceName[] = u"Mail.ru";

// "20 с", "0,4 с".
QString secondsText(int ms) {
    // Whole seconds skip the fraction: 20000 gives "20", while 1500 gives 1.5 and then "1,5".
    const QString number = ms % 1000 == 0 ? QString::number(ms / 1000)
                                          : QString::number(ms / 1000.0, 'g', 6).replace(u'.', u',');
    return number + QStringLiteral(" с");
}

} // namespace

QString SmtpError::description() const {
    switch (m_kind) {
    case Kind::CannotConnect:
        return QStringLiteral("Не удалось подключиться к SMTP-серверу: ") + oneLine(m_text);
    case Kind::Unexpected:
        // The code is put in before the server's text is appended, so a "%1" inside that text
        // stays as it is.
        return QStringLiteral("Сервер ответил непонятно (код %1): ").arg(m_code) + oneLine(m_text);
    case Kind::AuthFailed:
        return QStringLiteral("Логин или пароль не приняты: ") + oneLine(m_text) +
               QStringLiteral(". Для Яндекс.Почты и ") + QString::fromUtf16(kSecondServiceName) +
               QStringLiteral(" нужен «пароль приложения».");
    case Kind::Rejected:
        return QStringLiteral("Сервер отклонил письмо: ") + oneLine(m_text);
    case Kind::NotConfigured:
        return QStringLiteral(
            "Почта не настроена: заполните сервер и адрес отправителя (Настройки → Email).");
    case Kind::TlsRequired:
        return QStringLiteral(
            "Нужно шифрование SSL/TLS: без него логин и пароль уходят открытым текстом. "
            "Выберите «SSL/TLS» и порт 465 (проверьте, что провайдер поддерживает этот порт).");
    case Kind::AuthUnsupported:
        return QStringLiteral(
            "Сервер не поддерживает авторизацию (AUTH). Проверьте порт и способ шифрования.");
    case Kind::InvalidAddress:
        // The address may have been refused for a line break or control character, so it passes
        // through printable before it is shown.
        return QStringLiteral("Некорректный адрес электронной почты: «") + DisplayText::printable(m_text) +
               QStringLiteral("»");
    case Kind::ReplyTooLong:
        return QStringLiteral("Ошибка SMTP: сервер прислал слишком длинный ответ");
    case Kind::NoReply:
        return QStringLiteral("Ошибка SMTP: сервер не ответил за ") + secondsText(m_code);
    case Kind::SendTimeout:
        return QStringLiteral("Ошибка SMTP: сервер не принял данные за ") + secondsText(m_code);
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {};
}
