#include "model/RecordCoding.h"

// Keys below are written in sorted (byte) order.

void encode(JsonWriter& out, ThemeMode mode) { out.value(toText(mode)); }
void encode(JsonWriter& out, SmtpSecurity security) { out.value(toText(security)); }

void decode(const JsonValue& v, ThemeMode& out) {
    const QString text = v.toString();
    const auto mode = themeModeFromText(text);
    if (!mode) {
        v.fail(QStringLiteral("неизвестная тема «%1»").arg(text));
    }
    out = *mode;
}

void decode(const JsonValue& v, SmtpSecurity& out) {
    const QString text = v.toString();
    const auto security = smtpSecurityFromText(text);
    if (!security) {
        v.fail(QStringLiteral("неизвестный вид защиты «%1»").arg(text));
    }
    out = *security;
}

void encode(JsonWriter& out, const OverlaySettings& overlay) {
    out.beginObject();
    out.field("enabled", overlay.enabled);
    out.field("imageFileName", overlay.imageFileName);
    out.field("offsetXMM", overlay.offsetXMM);
    out.field("offsetYMM", overlay.offsetYMM);
    out.field("opacity", overlay.opacity);
    out.field("rotationDeg", overlay.rotationDeg);
    out.field("widthMM", overlay.widthMM);
    out.endObject();
}

void decode(const JsonValue& v, OverlaySettings& out) {
    out = OverlaySettings();
    readLenient(v, "enabled", out.enabled);
    readOptional(v, "imageFileName", out.imageFileName);
    readLenient(v, "widthMM", out.widthMM);
    readLenient(v, "offsetXMM", out.offsetXMM);
    readLenient(v, "offsetYMM", out.offsetYMM);
    readLenient(v, "opacity", out.opacity);
    readLenient(v, "rotationDeg", out.rotationDeg);
}

void encode(JsonWriter& out, const EmailSettings& email, PasswordInFile password) {
    out.beginObject();
    out.field("bodyTemplate", email.bodyTemplate);
    out.field("copyToSelf", email.copyToSelf);
    out.field("fromEmail", email.fromEmail);
    out.field("fromName", email.fromName);
    if (password == PasswordInFile::Write) {
        out.field("password", email.password);
    }
    out.field("security", email.security);
    out.field("smtpHost", email.smtpHost);
    out.field("smtpPort", email.smtpPort);
    out.field("subjectTemplate", email.subjectTemplate);
    out.field("username", email.username);
    out.endObject();
}

void decode(const JsonValue& v, EmailSettings& out) {
    out = EmailSettings();
    readLenient(v, "smtpHost", out.smtpHost);
    readLenient(v, "smtpPort", out.smtpPort);
    readLenient(v, "security", out.security);
    readLenient(v, "username", out.username);
    readLenient(v, "password", out.password);
    readLenient(v, "fromEmail", out.fromEmail);
    readLenient(v, "fromName", out.fromName);
    readLenient(v, "copyToSelf", out.copyToSelf);
    readLenient(v, "subjectTemplate", out.subjectTemplate);
    readLenient(v, "bodyTemplate", out.bodyTemplate);
}

void encode(JsonWriter& out, const AutoBackupSettings& backup) {
    out.beginObject();
    out.field("enabled", backup.enabled);
    out.field("everyDays", backup.everyDays);
    out.field("folder", backup.folder);
    out.field("keep", backup.keep);
    out.field("lastRun", backup.lastRun);
    out.endObject();
}

void decode(const JsonValue& v, AutoBackupSettings& out) {
    out = AutoBackupSettings();
    readRequired(v, "enabled", out.enabled);
    readRequired(v, "everyDays", out.everyDays);
    readRequired(v, "folder", out.folder);
    readRequired(v, "keep", out.keep);
    readOptional(v, "lastRun", out.lastRun);
}

void encode(JsonWriter& out, const AppSettings& settings, PasswordInFile password) {
    out.beginObject();
    out.field("autoBackup", settings.autoBackup);
    out.field("currency", settings.currency);
    out.field("defaultPaymentDays", settings.defaultPaymentDays);
    out.key("email");
    encode(out, settings.email, password);
    out.field("footerText", settings.footerText);
    out.field("logo", settings.logo);
    out.field("nextNumber", settings.nextNumber);
    out.field("numberPrefix", settings.numberPrefix);
    out.field("showLogo", settings.showLogo);
    out.field("signature", settings.signature);
    out.field("stamp", settings.stamp);
    out.field("theme", settings.theme);
    out.endObject();
}

void decode(const JsonValue& v, AppSettings& out) {
    out = AppSettings();
    readLenient(v, "numberPrefix", out.numberPrefix);
    readLenient(v, "nextNumber", out.nextNumber);
    readLenient(v, "defaultPaymentDays", out.defaultPaymentDays);
    readLenient(v, "currency", out.currency);
    readLenient(v, "footerText", out.footerText);
    readLenient(v, "showLogo", out.showLogo);
    readLenient(v, "theme", out.theme);
    readLenient(v, "stamp", out.stamp);
    readLenient(v, "signature", out.signature);
    readLenient(v, "logo", out.logo);
    readLenient(v, "email", out.email);
    readLenient(v, "autoBackup", out.autoBackup);
}
