// Runs inside a private D-Bus session with a real gnome-keyring (tests/run-with-keyring).

#include "model/CredentialStore.h"

#include "TestSupport.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <gtest/gtest.h>

namespace {

// Not about a keyring that stays silent: on a loaded machine its answer may come after the usual
// limit of 5 s, and the store would then keep the password in the file while it waits. The limit
// only bounds a wait that ends with the answer.
class StorePasswordLookupTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        CredentialStore::setTimeLimit(120000);
    }
    void TearDown() override {
        CredentialStore::setTimeLimit(5000);
        TempDataDirTest::TearDown();
    }
};

TEST_F(StorePasswordLookupTest, AStoreThatLeavesThePasswordUnreadNeitherSeesNorChangesIt) {
    ASSERT_EQ(CredentialStore::writePassword(dataDir(), QStringLiteral("хранимый")),
              CredentialStore::Written::Stored);
    AppData data;
    data.settings.email.smtpHost = QStringLiteral("smtp.example.ru");
    writeFile(QStringLiteral("data.json"), encodeAppData(data));

    {
        Store store(dataDir(), Store::Password::Unread);
        EXPECT_EQ(store.data().settings.email.password, QString());
        store.change([](AppData& changed) { changed.settings.nextNumber = 7; });
        ASSERT_TRUE(store.writeNow());
        store.replaceData(decodeAppData(readFile(QStringLiteral("data.json"))));
        EXPECT_EQ(store.data().settings.email.password, QString());
        ASSERT_TRUE(store.writeNow());
    }
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("хранимый"));
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));
    const Store reading(dataDir());
    EXPECT_EQ(reading.data().settings.email.password, QStringLiteral("хранимый"));
    EXPECT_EQ(reading.data().settings.nextNumber, 7);
}

TEST_F(StorePasswordLookupTest, APasswordLeftInAnOldFileStillMovesIntoTheCredentialStore) {
    writeFile(QStringLiteral("data.json"),
              QByteArray("{\"settings\": {\"email\": {\"password\": \"из файла\"}}}"));
    {
        Store store(dataDir(), Store::Password::Unread);
        EXPECT_EQ(store.data().settings.email.password, QStringLiteral("из файла"));
        ASSERT_TRUE(store.writeNow());
    }
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("из файла"));
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));
}

} // namespace
