/*
 * Runs a mail delivery or a login check as one straight sequence of steps on a Session that lives
 * for that call only. Settings, and for a delivery the addresses, are checked before the Session
 * exists, so bad input costs no connection. Connecting and the handshake throw at once, while
 * later commands leave their first error in the session, where send picks it up after QUIT.
 */
#include "settings/Smtp.h"

#include "settings/SmtpSession.h"

namespace Smtp {

bool isLoopbackHost(const QString& host) {
    const QString lower = host.toLower();
    return lower == QStringLiteral("localhost") || lower == QStringLiteral("127.0.0.1") ||
           lower == QStringLiteral("::1");
}

void send(const EmailSettings& settings, const OutgoingMail& mail, const SmtpOptions& options) {
    if (!settings.isConfigured()) {
        throw SmtpError::notConfigured();
    }
    if (const std::optional<SmtpError> bad = checkAddresses(settings, mail)) {
        throw *bad;
    }
    Session session(settings, options);
    session.handshake();
    // checkAddresses has made sure every address has its ASCII form.
    const auto ascii = [](const QString& address) { return asciiAddress(address).value_or(address); };
    session.command(QStringLiteral("MAIL FROM:<") + ascii(settings.fromEmail) + QLatin1Char('>'), {250});
    session.command(QStringLiteral("RCPT TO:<") + ascii(mail.to) + QLatin1Char('>'), {250, 251});
    if (hasDistinctCopy(mail)) {
        session.command(QStringLiteral("RCPT TO:<") + ascii(*mail.cc) + QLatin1Char('>'), {250, 251});
    }
    session.command(QStringLiteral("DATA"), {354});
    // Skips building the message when DATA was not answered with 354.
    if (!session.fail()) {
        session.sendMessage(buildMessage(settings, mail));
    }
    session.quit();
    if (session.fail()) {
        throw *session.fail();
    }
}

bool test(const EmailSettings& settings, const SmtpOptions& options) {
    if (!settings.isConfigured()) {
        throw SmtpError::notConfigured();
    }
    Session session(settings, options);
    const bool authenticated = session.handshake();
    session.quit();
    return authenticated;
}

} // namespace Smtp
