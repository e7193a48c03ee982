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

// This test's own gnome-keyring daemon (tests/run-with-keyring), stopped so that it answers late: a
// short time limit lets the silent keyring time out at once, and the usual one is back once it runs
// again, so that a loaded machine's answer is not taken for a refusal.
class LateKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pid = qEnvironmentVariableIntValue("ZARNIK_TEST_KEYRING_PID");
        ASSERT_GT(m_pid, 0) << "run through tests/run-with-keyring";
        ASSERT_TRUE(m_dir.isValid());
        qputenv("ZARNIK_DATA_DIR", m_dir.path().toUtf8());
    }
    void TearDown() override {
        resume();
        qunsetenv("ZARNIK_DATA_DIR");
    }

    void stop() {
        CredentialStore::setTimeLimit(300);
        ASSERT_EQ(::kill(m_pid, SIGSTOP), 0);
    }
    void resume() {
        ::kill(m_pid, SIGCONT);
        CredentialStore::setTimeLimit(5000);
    }
    QString dataDir() const { return m_dir.path(); }
    QByteArray dataFile() const {
        QFile file(m_dir.filePath(QStringLiteral("data.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int m_pid = 0;
    QTemporaryDir m_dir;
};

// Waits until a save armed now, in a store of its own that never asks the keyring, has happened: by
// then a save another store armed earlier has happened too, and none is left pending.
void waitForASaveArmedNow() {
    QTemporaryDir folder;
    Store witness(folder.path(), Store::Password::Unread);
    witness.change([](AppData&) {});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("data.json"))); }));
}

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

    // The answer alone takes the copy out: no save of the store is left pending when it comes.
    waitForASaveArmedNow();
    EXPECT_TRUE(dataFile().contains("s3cret"));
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

// Whatever the file held, whatever was set before the first save and however the keyring answers: once
// the answers are in, data.json holds no password, the keyring holds the current one, and the next
// start reads that one. A late answer does this by itself, with no save of the store left pending.
TEST_F(LateKeyringTest, ThePasswordEndsInTheKeyringAndNeverStaysInTheFile) {
    const std::optional<QString> inFile[] = {std::nullopt, QStringLiteral("s3cret")};
    const std::optional<QString> setBeforeTheFirstSave[] = {std::nullopt, QString(), QStringLiteral("новый")};
    for (const std::optional<QString>& filePassword : inFile) {
        for (const std::optional<QString>& set : setBeforeTheFirstSave) {
            for (const bool late : {false, true}) {
                SCOPED_TRACE(
                    QStringLiteral("file: %1, set: %2, %3")
                        .arg(filePassword.value_or(QStringLiteral("(none)")),
                             set.value_or(QStringLiteral("(unchanged)")),
                             late ? QStringLiteral("late keyring") : QStringLiteral("keyring answers"))
                        .toStdString());
                QTemporaryDir dir;
                const QString path = dir.filePath(QStringLiteral("data.json"));
                const auto fileBytes = [&] {
                    QFile file(path);
                    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                };
                {
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(filePassword ? "{\"settings\": {\"email\": {\"password\": \"" +
                                                  filePassword->toUtf8() + "\"}}}"
                                            : QByteArray("{}"));
                }
                const QString current = set.value_or(filePassword.value_or(QString()));
                {
                    Store store(dir.path());
                    if (set) {
                        store.change([&](AppData& data) { data.settings.email.password = *set; });
                    }
                    if (late) {
                        stop();
                    }
                    ASSERT_TRUE(store.writeNow());
                    if (late) {
                        waitForASaveArmedNow();
                        resume();
                    }
                    EXPECT_TRUE(waitUntil([&] { return !fileBytes().contains("password"); }))
                        << fileBytes().toStdString();
                    EXPECT_TRUE(
                        waitUntil([&] { return CredentialStore::readPassword(dir.path()) == current; }));
                    EXPECT_FALSE(store.passwordNotKept());
                }
                EXPECT_FALSE(fileBytes().contains("password")) << fileBytes().toStdString();
                EXPECT_EQ(Store(dir.path()).data().settings.email.password, current);
            }
        }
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

// The keyring holds a password, a restored file brings another, and the user clears it: the keyring
// loses its entry too, so the next start reads none.
TEST_F(CredentialStoreTest, APasswordClearedAfterARestoreStaysCleared) {
    {
        Store store(dataDir());
        store.change([](AppData& data) { data.settings.email.password = QStringLiteral("текущий"); });
        ASSERT_TRUE(store.writeNow());
        ASSERT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("текущий"));
        bool hadPasswordKey = false;
        const AppData restored =
            decodeAppData(fileWithPassword(QStringLiteral("из архива")), &hadPasswordKey);
        ASSERT_TRUE(hadPasswordKey);
        store.replaceData(restored, hadPasswordKey);
        store.change([](AppData& data) { data.settings.email.password.clear(); });
        ASSERT_TRUE(store.writeNow());
        EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("password"));
    }
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QString());
    EXPECT_EQ(Store(dataDir()).data().settings.email.password, QString());
}

} // namespace
