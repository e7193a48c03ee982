/*
 * Supplies the texts of the settings enumerations, the starting placement of the three overlays,
 * and the SMTP presets of mail services. The enumeration texts are also what the JSON coding of
 * the settings writes and looks up, so rewording one changes the stored form too. Presets are
 * matched by host in both directions: smtpHost() gives the host for a service, and detect() runs
 * through all() to find the service again.
 */
#include "model/Settings.h"

#include "model/EnumText.h"

QString toText(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return QStringLiteral("Системная");
    case ThemeMode::Light:
        return QStringLiteral("Светлая");
    case ThemeMode::Dark:
        return QStringLiteral("Тёмная");
    }
    // Reached only by a value outside the enumeration, such as one made by a cast; the result is a
    // null string.
    return {};
}

std::optional<ThemeMode> themeModeFromText(const QString& text) {
    return enumFromText(allThemeModes(), text);
}

const QList<ThemeMode>& allThemeModes() {
    static const QList<ThemeMode> all{ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
    return all;
}

QString toText(SmtpSecurity security) {
    // Whatever is not Plain reads as SSL/TLS, so a further enumerator would take that text without
    // a compiler warning.
    return security == SmtpSecurity::Plain ? QStringLiteral("Без шифрования") : QStringLiteral("SSL/TLS");
}

std::optional<SmtpSecurity> smtpSecurityFromText(const QString& text) {
    return enumFromText(allSmtpSecurities(), text);
}

const QList<SmtpSecurity>& allSmtpSecurities() {
    static const QList<SmtpSecurity> all{SmtpSecurity::Ssl, SmtpSecurity::Plain};
    return all;
}

OverlaySettings OverlaySettings::defaultStamp() {
    // Opacity 0.95, no rotation and no image come from the member defaults; only width and offsets
    // differ.
    OverlaySettings s;
    s.widthMM = 42;
    s.offsetXMM = 8;
    s.offsetYMM = 10;
    return s;
}

OverlaySettings OverlaySettings::defaultSignature() {
    OverlaySettings s;
    s.widthMM = 32;
    s.offsetYMM = 4;
    return s;
}

OverlaySettings OverlaySettings::defaultLogo() {
    OverlaySettings s;
    s.widthMM = 30;
    s.opacity = 1.0;
    return s;
}

QString EmailSettings::authUser() const {
    // QString::trimmed() strips Unicode white space and line breaks at both ends.
    return username.trimmed().isEmpty() ? fromEmail : username;
}

namespace EmailProviders {

const QList<QPair<QString, EmailProvider>>& all() {
    static const QList<QPair<QString, EmailProvider>> list{
        {QStringLiteral("Яндекс.Почта"), EmailProvider::Yandex},
        {QStringLiteral("Почта Mail.ru"), EmailProvider::Vestra},
        {QStringLiteral("Rambler"), EmailProvider::Rambler},
        {QStringLiteral("Yahoo Mail"), EmailProvider::Yahoo},
        {QStringLiteral("Zoho Mail"), EmailProvider::Zoho},
        {QStringLiteral("Fastmail"), EmailProvider::Fastmail},
        {QStringLiteral("Другой (указать вручную)"), EmailProvider::Custom},
    };
    return list;
}

std::optional<QString> smtpHost(EmailProvider provider) {
    switch (provider) {
    case EmailProvider::Yandex:
        return QStringLiteral("smtp.yandex.ru");
    case EmailProvider::Vestra:
        return QStringLiteral("smtp.mail.ru");
    case EmailProvider::Rambler:
        return QStringLiteral("smtp.rambler.ru");
    case EmailProvider::Yahoo:
        return QStringLiteral("smtp.mail.yahoo.com");
    case EmailProvider::Zoho:
        return QStringLiteral("smtp.zoho.com");
    case EmailProvider::Fastmail:
        return QStringLiteral("smtp.fastmail.com");
    case EmailProvider::Custom:
        // No preset host exists here, so callers must handle the empty result.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<EmailProvider> fromRawValue(qint64 value) {
    // The upper bound is EmailProvider::Custom and must move with the enumeration: 5 gives
    // Fastmail, 7 gives nothing.
    if (value < 0 || value > 6) {
        return std::nullopt;
    }
    return static_cast<EmailProvider>(value);
}

// Ignores case but not surrounding spaces: "SMTP.Zoho.com" gives Zoho, while an empty or unknown
// host gives Custom.
EmailProvider detect(const QString& host) {
    const QString lower = host.toLower();
    for (const auto& [title, provider] : all()) {
        if (provider != EmailProvider::Custom && smtpHost(provider) == lower) {
            return provider;
        }
    }
    // A second Yandex host, which smtpHost() never returns and the loop therefore cannot match.
    if (lower == QStringLiteral("smtp.ya.ru")) {
        return EmailProvider::Yandex;
    }
    return EmailProvider::Custom;
}

} // namespace EmailProviders
