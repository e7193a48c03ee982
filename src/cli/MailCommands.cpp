/*
 * Tries the stored mail account and reports the outcome as a line of text and an exit status.
 * Smtp::test signals failure by throwing SmtpError, so a normal return counts as success.
 */
#include "cli/MailCommands.h"

#include "cli/CommandLine.h"
#include "model/Store.h"
#include "settings/Smtp.h"

namespace MailCommands {

int emailTest(const QStringList&, qsizetype) {
    // The password argument keeps its default, Read, because the login needs it.
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store) {
        return 1;
    }
    const EmailSettings settings = store->data().settings.email;
    try {
        Smtp::test(settings);
    } catch (const SmtpError& error) {
        CommandLine::printError(QStringLiteral("SMTP FAIL: ") + error.description() + QLatin1Char('\n'));
        return 1;
    }
    CommandLine::printOut(QStringLiteral("SMTP OK: ") + settings.smtpHost + QLatin1Char(':') +
                          QString::number(settings.smtpPort) + QStringLiteral(" (") +
                          toText(settings.security) + QStringLiteral("), авторизация принята\n"));
    return 0;
}

} // namespace MailCommands
