// Runs inside a private D-Bus session with a real gnome-keyring (tests/run-with-keyring).

#include "model/CredentialStore.h"

#include "TestSupport.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include "model/Notifications.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// This test's own gnome-keyring daemon (tests/run-with-keyring), stopped so that it answers late; a
// short time limit lets the silent keyring time out at once.
class LateKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pid = qEnvironmentVariableIntValue("ZARNIK_TEST_KEYRING_PID");
        ASSERT_GT(m_pid, 0) << "run through tests/run-with-keyring";
        ASSERT_TRUE(m_dir.isValid());
        qputenv("ZARNIK_DATA_DIR", m_dir.path().toUtf8());
        CredentialStore::setTimeLimit(300);
    }
    void TearDown() override {
        resume();
        CredentialStore::setTimeLimit(5000);
        qunsetenv("ZARNIK_DATA_DIR");
    }

    void stop() { ASSERT_EQ(::kill(m_pid, SIGSTOP), 0); }
    void resume() { ::kill(m_pid, SIGCONT); }
    QString dataDir() const { return m_dir.path(); }
    QByteArray dataFile() const {
        QFile file(m_dir.filePath(QStringLiteral("data.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int m_pid = 0;
    QTemporaryDir m_dir;
};

TEST_F(LateKeyringTest, AnOldFilesPasswordLeavesTheFileOnceALateKeyringHoldsIt) {
    {
        QFile file(m_dir.filePath(QStringLiteral("data.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"settings\": {\"email\": {\"password\": \"s3cret\"}}}");
    }
    Store store(dataDir());
    QSignalSpy keeping(&Notifications::instance(), &Notifications::passwordKeptChanged);
    stop();

    // No answer in time: the save writes the file with the clear copy, and tells the password is not kept.
    ASSERT_TRUE(store.writeNow());
    EXPECT_TRUE(dataFile().contains("s3cret"));
    EXPECT_TRUE(store.passwordNotKept());
    EXPECT_EQ(keeping.count(), 1);

    resume();
    EXPECT_TRUE(waitUntil([&] { return !dataFile().contains("s3cret"); })) << dataFile().toStdString();
    EXPECT_FALSE(dataFile().contains("password"));
    EXPECT_FALSE(store.passwordNotKept());
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("s3cret"));
}

// Clearing an old file's password takes its clear copy out of data.json at the next save, whether the
// keyring answers in time or not.
TEST_F(LateKeyringTest, AClearedPasswordLeavesNoClearCopyAtTheNextSave) {
    for (const bool keyringAnswers : {true, false}) {
        SCOPED_TRACE(keyringAnswers ? "the keyring answers" : "the keyring answers late");
        {
            QFile file(m_dir.filePath(QStringLiteral("data.json")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{\"settings\": {\"email\": {\"password\": \"s3cret\"}}}");
        }
        Store store(dataDir());
        ASSERT_EQ(store.data().settings.email.password, QStringLiteral("s3cret"));
        if (!keyringAnswers) {
            stop();
        }
        store.change([](AppData& data) { data.settings.email.password.clear(); });
        ASSERT_TRUE(store.writeNow());
        EXPECT_FALSE(dataFile().contains("s3cret")) << dataFile().toStdString();
        EXPECT_FALSE(dataFile().contains("password"));
        resume();
        // The keyring ends up without it, and a new store reads no password.
        EXPECT_TRUE(waitUntil([&] { return CredentialStore::readPassword(dataDir()) == QString(); }));
        EXPECT_TRUE(waitUntil([&] { return !store.passwordNotKept(); }));
        EXPECT_EQ(Store(dataDir()).data().settings.email.password, QString());
    }
}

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
    ASSERT_EQ(CredentialStore::writePassword(dataDir(), QStringLiteral("пароль-1")),
              CredentialStore::Written::Stored);
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("пароль-1"));
    EXPECT_EQ(CredentialStore::readPassword(other.path()), QString());

    ASSERT_EQ(CredentialStore::writePassword(dataDir(), QStringLiteral("пароль-2")),
              CredentialStore::Written::Stored);
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("пароль-2"));
    ASSERT_EQ(CredentialStore::writePassword(dataDir(), QString()), CredentialStore::Written::Stored);
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QString());
    EXPECT_EQ(CredentialStore::writePassword(dataDir(), QString()), CredentialStore::Written::Stored);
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
