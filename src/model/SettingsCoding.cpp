/*
 * Converts the settings records and their two enumerations to and from JSON. Each record has one
 * constant table pairing keys with members, and both its encode() and its decode() run from that
 * table, so the two directions cannot drift apart. Enumerations travel as their display texts,
 * through toText() and the matching lookup. AppSettings holds the other three records as members,
 * and its table lists them beside the plain fields.
 */
#include "model/RecordCoding.h"

#include "model/JsonFields.h"

void encode(JsonWriter& out, ThemeMode mode) {
    out.value(toText(mode));
}
void encode(JsonWriter& out, SmtpSecurity security) {
    out.value(toText(security));
}

void decode(const JsonValue& v, ThemeMode& out) {
    const QString text = v.toString();
    const auto mode = themeModeFromText(text);
    if (!mode) {
        // fail() has to leave this function, because the dereference below is undefined for an
        // empty optional.
        v.fail(QStringLiteral("неизвестная тема «%1»").arg(text));
    }
    // Assigned only once the text is recognised, so an unknown theme leaves the caller's value as
    // it was.
    out = *mode;
}

void decode(const JsonValue& v, SmtpSecurity& out) {
    const QString text = v.toString();
    const auto security = smtpSecurityFromText(text);
    if (!security) {
        // The same rule as for the theme: control must not pass this call without a value.
        v.fail(QStringLiteral("неизвестный вид защиты «%1»").arg(text));
    }
    out = *security;
}

namespace {

// Keys in sorted (byte) order.

constexpr std::array kOverlaySettingsFields{
    jsonField<&OverlaySettings::enabled>("enabled"),
    jsonField<&OverlaySettings::imageFileName>("imageFileName"),
    jsonField<&OverlaySettings::offsetXMM>("offsetXMM"),
    jsonField<&OverlaySettings::offsetYMM>("offsetYMM"),
    jsonField<&OverlaySettings::opacity>("opacity"),
    jsonField<&OverlaySettings::rotationDeg>("rotationDeg"),
    jsonField<&OverlaySettings::widthMM>("widthMM"),
};
// Checked at compile time, so a row put out of place stops the build. The order is that of the
// keys, not of the struct: widthMM is declared third but stands last here.
static_assert(keysAscending(kOverlaySettingsFields));

// The password is written only into a file that already carried it (the credential store has not
// taken it over yet).
constexpr JsonField<EmailSettings> passwordField() {
    // The row is built like the others and then marked, which needs a constexpr function because
    // the table itself is a compile-time constant.
    JsonField<EmailSettings> field = jsonField<&EmailSettings::password>("password");
    field.secret = true;
    return field;
}

constexpr std::array kEmailSettingsFields{
    jsonField<&EmailSettings::bodyTemplate>("bodyTemplate"),
    jsonField<&EmailSettings::copyToSelf>("copyToSelf"),
    jsonField<&EmailSettings::fromEmail>("fromEmail"),
    jsonField<&EmailSettings::fromName>("fromName"),
    passwordField(),
    jsonField<&EmailSettings::security>("security"),
    jsonField<&EmailSettings::smtpHost>("smtpHost"),
    jsonField<&EmailSettings::smtpPort>("smtpPort"),
    jsonField<&EmailSettings::subjectTemplate>("subjectTemplate"),
    jsonField<&EmailSettings::username>("username"),
};
// The password row obeys the order as well: "fromName", "password", "security".
static_assert(keysAscending(kEmailSettingsFields));

constexpr std::array kAutoBackupSettingsFields{
    jsonField<&AutoBackupSettings::enabled>("enabled"),
    jsonField<&AutoBackupSettings::everyDays>("everyDays"),
    jsonField<&AutoBackupSettings::folder>("folder"),
    jsonField<&AutoBackupSettings::keep>("keep"),
    jsonField<&AutoBackupSettings::lastRun>("lastRun"),
};
// Keys with a common start are decided by the first differing byte: "enabled" precedes "everyDays"
// because n comes before v.
static_assert(keysAscending(kAutoBackupSettingsFields));

// A member added to AppSettings needs a row here too; without one it is still compared by
// operator== but is neither written nor read.
constexpr std::array kAppSettingsFields{
    jsonField<&AppSettings::autoBackup>("autoBackup"),
    jsonField<&AppSettings::currency>("currency"),
    jsonField<&AppSettings::defaultPaymentDays>("defaultPaymentDays"),
    jsonField<&AppSettings::email>("email"),
    jsonField<&AppSettings::footerText>("footerText"),
    jsonField<&AppSettings::logo>("logo"),
    jsonField<&AppSettings::nextNumber>("nextNumber"),
    jsonField<&AppSettings::numberPrefix>("numberPrefix"),
    jsonField<&AppSettings::showLogo>("showLogo"),
    jsonField<&AppSettings::signature>("signature"),
    jsonField<&AppSettings::stamp>("stamp"),
    jsonField<&AppSettings::theme>("theme"),
};
static_assert(keysAscending(kAppSettingsFields));

} // namespace

void encode(JsonWriter& out, const OverlaySettings& record) {
    writeRecord(out, record, kOverlaySettingsFields);
}

void decode(const JsonValue& v, OverlaySettings& out) {
    readRecord(v, out, kOverlaySettingsFields, Reading::Lenient);
}

void encode(JsonWriter& out, const EmailSettings& record) {
    writeRecord(out, record, kEmailSettingsFields);
}

void decode(const JsonValue& v, EmailSettings& out) {
    readRecord(v, out, kEmailSettingsFields, Reading::Lenient);
}

void encode(JsonWriter& out, const AutoBackupSettings& record) {
    writeRecord(out, record, kAutoBackupSettingsFields);
}

void decode(const JsonValue& v, AutoBackupSettings& out) {
    // The only one of the four records read with Reading::Strict; the other three pass
    // Reading::Lenient.
    readRecord(v, out, kAutoBackupSettingsFields, Reading::Strict);
}

void encode(JsonWriter& out, const AppSettings& record) {
    writeRecord(out, record, kAppSettingsFields);
}

void decode(const JsonValue& v, AppSettings& out) {
    readRecord(v, out, kAppSettingsFields, Reading::Lenient);
}
