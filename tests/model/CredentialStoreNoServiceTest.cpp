// Runs with a session bus address that leads nowhere: no secret service answers.

#include "model/CredentialStore.h"

#include "TestSupport.h"
#include "model/Store.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CredentialStoreNoServiceTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        // Wherever a fallback would put a password in the clear, it would land under this home.
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", m_savedHome);
        TempDataDirTest::TearDown();
    }

    // Files under the home or the data folder that hold the text.
    QStringList filesHolding(const QByteArray& text) const {
        QStringList found;
        for (const QString& root : {m_home.path(), dataDir()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
                    found.append(file.fileName());
                }
            }
        }
        return found;
    }

    QTemporaryDir m_home;
    QByteArray m_savedHome;
};

TEST_F(CredentialStoreNoServiceTest, NothingAnswersAndNothingIsStored) {
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), std::nullopt);
    EXPECT_EQ(CredentialStore::writePassword(dataDir(), QStringLiteral("pw-in-memory")),
              CredentialStore::Written::Refused);
    EXPECT_EQ(filesHolding("pw-in-memory"), QStringList());
}

TEST_F(CredentialStoreNoServiceTest, PasswordStaysInMemoryOnly) {
    Store store(dataDir());
    EXPECT_EQ(store.data().settings.email.password, QString());
    store.change([](AppData& data) { data.settings.email.password = QStringLiteral("pw-in-memory"); });
    ASSERT_TRUE(store.writeNow());
    ASSERT_TRUE(store.writeNow());
    EXPECT_EQ(store.data().settings.email.password, QStringLiteral("pw-in-memory"));
    EXPECT_EQ(filesHolding("pw-in-memory"), QStringList());
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));
}

TEST_F(CredentialStoreNoServiceTest, OldFilesPasswordStaysUntilTheStoreHoldsIt) {
    writeFile(QStringLiteral("data.json"), "{\"settings\": {\"email\": {\"password\": \"old-pw\"}}}");
    Store store(dataDir());
    EXPECT_EQ(store.data().settings.email.password, QStringLiteral("old-pw"));
    ASSERT_TRUE(store.writeNow());
    EXPECT_TRUE(readFile(QStringLiteral("data.json")).contains("\"password\": \"old-pw\""));

    // A new password is never written in the clear; the old one is not lost either.
    store.change([](AppData& data) { data.settings.email.password = QStringLiteral("new-pw"); });
    ASSERT_TRUE(store.writeNow());
    EXPECT_EQ(filesHolding("new-pw"), QStringList());
    EXPECT_TRUE(readFile(QStringLiteral("data.json")).contains("\"password\": \"old-pw\""));
    EXPECT_EQ(store.data().settings.email.password, QStringLiteral("new-pw"));
}

// With a keyring that refuses every write, a save never writes a password in the clear that the file
// did not already hold: the old file's copy stays until the user clears it, and the rest stays in
// memory.
TEST_F(CredentialStoreNoServiceTest, ARefusedPasswordNeverReachesAFileInTheClear) {
    const std::optional<QByteArray> inFile[] = {std::nullopt, QByteArray("old-pw")};
    const std::optional<QString> setBeforeTheFirstSave[] = {std::nullopt, QString(),
                                                            QStringLiteral("new-pw")};
    for (const std::optional<QByteArray>& filePassword : inFile) {
        for (const std::optional<QString>& set : setBeforeTheFirstSave) {
            SCOPED_TRACE(QStringLiteral("file: %1, set: %2")
                             .arg(QString::fromUtf8(filePassword.value_or("(none)")),
                                  set.value_or(QStringLiteral("(unchanged)")))
                             .toStdString());
            writeFile(QStringLiteral("data.json"),
                      filePassword ? "{\"settings\": {\"email\": {\"password\": \"" + *filePassword + "\"}}}"
                                   : QByteArray("{}"));
            Store store(dataDir());
            if (set) {
                store.change([&](AppData& data) { data.settings.email.password = *set; });
            }
            ASSERT_TRUE(store.writeNow());
            const QString current = set.value_or(QString::fromUtf8(filePassword.value_or(QByteArray())));
            EXPECT_EQ(store.data().settings.email.password, current);
            EXPECT_EQ(filesHolding("new-pw"), QStringList());
            const bool oldCopyStays = filePassword && set != QString();
            EXPECT_EQ(readFile(QStringLiteral("data.json")).contains("\"password\": \"old-pw\""),
                      oldCopyStays)
                << readFile(QStringLiteral("data.json")).toStdString();
            EXPECT_EQ(filesHolding("old-pw").size(), oldCopyStays ? 1 : 0);
        }
    }
}

} // namespace
