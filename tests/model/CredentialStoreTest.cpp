// Runs inside a private D-Bus session with a real gnome-keyring (tests/run-with-keyring).

#include "model/CredentialStore.h"

#include "TestSupport.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fileWithPassword(const QString& password) {
    return QStringLiteral(
               "{\"settings\": {\"email\": {\"smtpHost\": \"smtp.example.ru\", \"password\": \"%1\"}}}")
        .arg(password)
        .toUtf8();
}

class CredentialStoreTest : public TempDataDirTest {};

TEST_F(CredentialStoreTest, PasswordsAreKeptPerDataFolder) {
    QTemporaryDir other;
    ASSERT_EQ(CredentialStore::readPassword(dataDir()), QString());
    ASSERT_TRUE(CredentialStore::writePassword(dataDir(), QStringLiteral("пароль-1")));
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("пароль-1"));
    EXPECT_EQ(CredentialStore::readPassword(other.path()), QString());

    ASSERT_TRUE(CredentialStore::writePassword(dataDir(), QStringLiteral("пароль-2")));
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("пароль-2"));
    ASSERT_TRUE(CredentialStore::writePassword(dataDir(), QString()));
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QString());
    EXPECT_TRUE(CredentialStore::writePassword(dataDir(), QString()));
}

TEST_F(CredentialStoreTest, PasswordOfAnOldFileMovesIntoTheCredentialStore) {
    writeFile(QStringLiteral("data.json"), fileWithPassword(QStringLiteral("s3cret")));
    {
        Store store(dataDir());
        EXPECT_EQ(store.data().settings.email.password, QStringLiteral("s3cret"));
        EXPECT_EQ(CredentialStore::readPassword(dataDir()), QString());
        ASSERT_TRUE(store.writeNow());
    }
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("s3cret"));
    const QByteArray bytes = readFile(QStringLiteral("data.json"));
    EXPECT_FALSE(bytes.contains("password"));
    EXPECT_FALSE(bytes.contains("s3cret"));

    Store reloaded(dataDir());
    EXPECT_EQ(reloaded.data().settings.email.password, QStringLiteral("s3cret"));
    EXPECT_EQ(reloaded.data().settings.email.smtpHost, QStringLiteral("smtp.example.ru"));
}

TEST_F(CredentialStoreTest, ChangedPasswordIsSavedOnlyInTheCredentialStore) {
    {
        Store store(dataDir());
        store.change([](AppData& data) { data.settings.email.password = QStringLiteral("новый пароль"); });
        ASSERT_TRUE(store.writeNow());
        EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));
        EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("новый пароль"));
        store.change([](AppData& data) { data.settings.email.password.clear(); });
        ASSERT_TRUE(store.writeNow());
    }
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QString());
    EXPECT_EQ(Store(dataDir()).data().settings.email.password, QString());
}

TEST_F(CredentialStoreTest, RestoredFileTakesItsPasswordFromTheFileOrTheStore) {
    Store store(dataDir());
    store.change([](AppData& data) { data.settings.email.password = QStringLiteral("текущий"); });
    ASSERT_TRUE(store.writeNow());

    bool hadPasswordKey = false;
    const AppData restored = decodeAppData(fileWithPassword(QStringLiteral("из архива")), &hadPasswordKey);
    store.replaceData(restored, hadPasswordKey);
    EXPECT_EQ(store.data().settings.email.password, QStringLiteral("из архива"));
    ASSERT_TRUE(store.writeNow());
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("из архива"));
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));

    store.replaceData(decodeAppData("{}"));
    EXPECT_EQ(store.data().settings.email.password, QStringLiteral("из архива"));
}

} // namespace
