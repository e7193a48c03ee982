#pragma once

#include "model/Enums.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

enum class ThemeMode { System, Light, Dark };
enum class SmtpSecurity { Ssl, Plain };

QString toText(ThemeMode mode);
std::optional<ThemeMode> themeModeFromText(const QString& text);
const QList<ThemeMode>& allThemeModes();

QString toText(SmtpSecurity security);
std::optional<SmtpSecurity> smtpSecurityFromText(const QString& text);
const QList<SmtpSecurity>& allSmtpSecurities();

// Placement of one image laid over documents; lengths in millimetres.
struct OverlaySettings {
    bool enabled = true;
    std::optional<QString> imageFileName;
    double widthMM = 40.0;
    double offsetXMM = 0.0;
    double offsetYMM = 0.0; // upwards
    double opacity = 0.95;
    double rotationDeg = 0.0;

    static OverlaySettings defaultStamp();
    static OverlaySettings defaultSignature();
    static OverlaySettings defaultLogo();

    bool operator==(const OverlaySettings&) const = default;
};

struct EmailSettings {
    QString smtpHost;
    qint64 smtpPort = 465;
    SmtpSecurity security = SmtpSecurity::Ssl;
    QString username;
    // Kept in the credential store, never written to the data file.
    QString password;
    QString fromEmail;
    QString fromName;
    bool copyToSelf = false;
    QString subjectTemplate = QStringLiteral("{cp} — счёт на оплату № {number}");
    QString bodyTemplate = QStringLiteral("Добрый день!\n\nСчёт во вложении.");

    bool isConfigured() const { return !smtpHost.isEmpty() && !fromEmail.isEmpty(); }
    // The login sent to the server: the user name when it is not blank, else the sender address.
    QString authUser() const;

    bool operator==(const EmailSettings&) const = default;
};

struct AutoBackupSettings {
    bool enabled = false;
    qint64 everyDays = 1;
    QString folder;
    qint64 keep = 10;
    std::optional<QDateTime> lastRun;

    bool operator==(const AutoBackupSettings&) const = default;
};

// What the documents and the data need is stored in data.json (the e-mail password in the credential
// store); how this machine shows things (window frames, column widths, list filters, the assistant's
// server and history) goes to UserDefaults.
struct AppSettings {
    QString numberPrefix;
    qint64 nextNumber = 1;
    qint64 defaultPaymentDays = 5;
    Currency currency = Currency::Rub;
    QString footerText = QStringLiteral("Счёт сформирован в Зарник");
    bool showLogo = true;
    ThemeMode theme = ThemeMode::System;
    OverlaySettings stamp = OverlaySettings::defaultStamp();
    OverlaySettings signature = OverlaySettings::defaultSignature();
    OverlaySettings logo = OverlaySettings::defaultLogo();
    EmailSettings email;
    AutoBackupSettings autoBackup;

    bool operator==(const AppSettings&) const = default;
};

// Presets of well-known mail services; never stored.
enum class EmailProvider {
    Yandex = 0,
    Vestra = 1,
    Rambler = 2,
    Yahoo = 3,
    Zoho = 4,
    Fastmail = 5,
    Custom = 6
};

namespace EmailProviders {
const QList<QPair<QString, EmailProvider>>& all();
std::optional<QString> smtpHost(EmailProvider provider);
std::optional<EmailProvider> fromRawValue(qint64 value);
EmailProvider detect(const QString& host);
} // namespace EmailProviders
