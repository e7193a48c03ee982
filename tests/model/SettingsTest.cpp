/*
 * Pins down what the settings become when a data file holds only part of them, and that a password
 * stays out of written files unless asked for. The first tests decode tiny JSON texts and compare
 * the result with literal values, so a changed default shows up here. The later ones call the
 * email settings, the provider lookup and the counterparty key directly, without a file.
 */
#include "model/RecordCoding.h"

#include <gtest/gtest.h>

TEST(Settings, EmptySettingsObjectReadsAsNewDatabase) {
    const AppSettings settings = decodeAppData(R"({"settings":{}})").settings;
    EXPECT_EQ(settings, AppSettings());
    EXPECT_EQ(settings.stamp.widthMM, 42);
    EXPECT_EQ(settings.stamp.offsetXMM, 8);
    EXPECT_EQ(settings.stamp.offsetYMM, 10);
    EXPECT_EQ(settings.signature.widthMM, 32);
    EXPECT_EQ(settings.signature.offsetYMM, 4);
    EXPECT_EQ(settings.logo.opacity, 1.0);
    EXPECT_TRUE(settings.showLogo);
    EXPECT_FALSE(settings.email.copyToSelf);
}

// There are two sets of defaults. With no stamp object the width is 42 and the horizontal offset
// 8, as tested above; once the object exists, even empty, its missing fields read as 40 and 0.
TEST(Settings, PresentOverlayObjectFallsBackToOverlayDefaults) {
    const AppSettings empty = decodeAppData(R"({"settings":{"stamp":{}}})").settings;
    EXPECT_TRUE(empty.stamp.enabled);
    EXPECT_EQ(empty.stamp.widthMM, 40);
    EXPECT_EQ(empty.stamp.offsetXMM, 0);
    EXPECT_EQ(empty.stamp.opacity, 0.95);
    const AppSettings disabled = decodeAppData(R"({"settings":{"stamp":{"enabled":false}}})").settings;
    EXPECT_FALSE(disabled.stamp.enabled);
    EXPECT_EQ(disabled.stamp.widthMM, 40);
}

TEST(Settings, EmailObjectWithOnlyHost) {
    const EmailSettings email = decodeAppData(R"({"settings":{"email":{"smtpHost":"h"}}})").settings.email;
    EXPECT_EQ(email.smtpHost, QStringLiteral("h"));
    EXPECT_EQ(email.smtpPort, 465);
    EXPECT_EQ(email.security, SmtpSecurity::Ssl);
    EXPECT_EQ(email.subjectTemplate, QStringLiteral("{cp} — счёт на оплату № {number}"));
    EXPECT_EQ(email.bodyTemplate, QStringLiteral("Добрый день!\n\nСчёт во вложении."));
}

TEST(Settings, PasswordIsReadFromOldFilesButNeverWrittenUnlessAsked) {
    bool hadKey = false;
    AppData data = decodeAppData(R"({"settings":{"email":{"password":"s3cret"}}})", &hadKey);
    EXPECT_TRUE(hadKey);
    EXPECT_EQ(data.settings.email.password, QStringLiteral("s3cret"));
    EXPECT_FALSE(encodeAppData(data).contains("s3cret"));
    EXPECT_TRUE(encodeAppData(data, PasswordInFile::Write).contains("\"password\": \"s3cret\""));
    // The flag still holds true from the first call, so this shows that the decoder also clears
    // it.
    decodeAppData("{}", &hadKey);
    EXPECT_FALSE(hadKey);
}

TEST(Settings, AbsentOptionalsAreLeftOut) {
    const QByteArray bytes = encodeAppData(AppData());
    EXPECT_FALSE(bytes.contains("imageFileName"));
    EXPECT_FALSE(bytes.contains("lastRun"));
    EXPECT_FALSE(bytes.contains("password"));
}

// A username of spaces alone falls back to the sender address, but one with other characters is
// used as it stands, outer spaces included.
TEST(Settings, AuthUserAndIsConfigured) {
    EmailSettings email;
    email.fromEmail = QStringLiteral("me@example.org");
    EXPECT_FALSE(email.isConfigured());
    email.smtpHost = QStringLiteral(" ");
    EXPECT_TRUE(email.isConfigured()) << "no trimming";
    email.username = QStringLiteral("  ");
    EXPECT_EQ(email.authUser(), email.fromEmail);
    email.username = QStringLiteral(" login ");
    EXPECT_EQ(email.authUser(), QStringLiteral(" login "));
}

// Host names match regardless of letter case but are not trimmed, so one trailing space is enough
// to make the provider Custom.
TEST(Settings, ProviderDetection) {
    const QString first = *EmailProviders::smtpHost(EmailProvider::Yandex);
    EXPECT_EQ(EmailProviders::detect(first.toUpper()), EmailProvider::Yandex);
    EXPECT_EQ(EmailProviders::detect(first + QStringLiteral(" ")), EmailProvider::Custom);
    EXPECT_EQ(EmailProviders::detect(QString()), EmailProvider::Custom);
    EXPECT_EQ(EmailProviders::detect(QStringLiteral("smtp.ya.ru")), EmailProvider::Yandex);
    EXPECT_EQ(EmailProviders::detect(*EmailProviders::smtpHost(EmailProvider::Zoho)), EmailProvider::Zoho);
    EXPECT_EQ(EmailProviders::fromRawValue(6), EmailProvider::Custom);
    EXPECT_EQ(EmailProviders::fromRawValue(7), std::nullopt);
    EXPECT_EQ(EmailProviders::all().size(), 7);
    EXPECT_EQ(EmailProviders::all().last().second, EmailProvider::Custom);
}

// Case, quotes, the dot and repeated spaces do not count, and ё equals е, so both spellings of the
// first company share one key. A tab is kept. A name of only dots and spaces gives an empty key,
// so such names all coincide.
TEST(Counterparty, KeyNormalisesQuotesPunctuationAndSpaces) {
    EXPECT_EQ(Counterparty::key(QStringLiteral("ООО «Ромашка»")), QStringLiteral("ооо ромашка"));
    EXPECT_EQ(Counterparty::key(QStringLiteral("ООО  \"Ромашка\".")), QStringLiteral("ооо ромашка"));
    EXPECT_EQ(Counterparty::key(QStringLiteral("Ёлка")), QStringLiteral("елка"));
    EXPECT_EQ(Counterparty::key(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
    EXPECT_EQ(Counterparty::key(QStringLiteral(" . ")), QString());
}
