#include "settings/ui/MailDraft.h"

#include <QLocale>
#include <QRegularExpression>

#include "settings/MailMessage.h"

namespace MailDraft {

QString fillTemplate(const QString& text, const QString& counterparty, const QString& number,
                     const QDateTime& date, const QString& organization) {
    const QString day =
        QLocale(QStringLiteral("ru_RU")).toString(date.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
    QString filled = text;
    filled.replace(QStringLiteral("{cp}"), counterparty);
    filled.replace(QStringLiteral("{number}"), number);
    filled.replace(QStringLiteral("{date}"), day);
    filled.replace(QStringLiteral("{org}"), organization);
    return filled;
}

bool isAddress(const QString& text) {
    // A whole-string match: "^…$" would also take an address followed by a line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([^@\s]+@[^@\s]+\.[^@\s]+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    for (const QChar ch : text) {
        if (ch.category() == QChar::Other_Control) {
            return false;
        }
    }
    // The part before "@" in ASCII, the domain with an ASCII form: what the server takes.
    return pattern.match(text).hasMatch() && Smtp::asciiAddress(text).has_value();
}

std::optional<QString> copyRecipient(const EmailSettings& account, const QString& recipient) {
    if (!account.copyToSelf || !isAddress(account.fromEmail) ||
        account.fromEmail.toLower() == recipient.toLower()) {
        return std::nullopt;
    }
    return account.fromEmail;
}

} // namespace MailDraft
