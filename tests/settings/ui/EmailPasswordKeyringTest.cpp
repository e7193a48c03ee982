/*
 * Checks, against a running secret service, where the mail password goes and what the email tab
 * says about it. The first test follows the password from the field to the service and back into a
 * newly loaded store. The second freezes the service process with a signal, so that saving runs
 * into the time limit, then lets it go on and waits for the tab's hint to change.
 */
#include "SettingsTestSupport.h"

#include "model/CredentialStore.h"
#include "settings/ui/EmailSettingsViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <signal.h>

namespace {

using EmailPasswordKeyringTest = SettingsWindowTest;

TEST_F(EmailPasswordKeyringTest, ThePasswordGoesToTheSecretServiceOnly) {
    // The spaces at both ends show that the password is kept exactly as typed. The search in the
    // data file leaves them out, so a trimmed copy would be found too.
    const QString password = QStringLiteral(" пароль приложения 7 ");
    {
        EmailSettingsViewController email(store());
        email.passField()->setText(password);
        Q_EMIT email.passField()->editingFinished();
    }
    ASSERT_TRUE(store().writeNow());

    EXPECT_EQ(CredentialStore::readPassword(dataDir()), password);
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("пароль приложения"));
    // The next start reads it back from the service.
    const Store reloaded(dataDir());
    EXPECT_EQ(reloaded.data().settings.email.password, password);
}

TEST_F(EmailPasswordKeyringTest, TheTabSaysWhenTheSecretServiceDidNotKeepThePassword) {
    const int keyring = qEnvironmentVariableIntValue("ZARNIK_TEST_KEYRING_PID");
    // An unset variable reads as 0, and kill with process 0 signals the caller's whole group: the
    // test would stop itself.
    ASSERT_GT(keyring, 0) << "run through tests/run-with-keyring";
    const QString kept = QStringLiteral("пароль хранится в защищённом хранилище паролей системы");
    const QString notKept = QStringLiteral("пароль не сохранён в защищённом хранилище паролей системы");
    EmailSettingsViewController email(store());
    EXPECT_TRUE(email.hintLabel()->text().contains(kept));

    // A service that does not answer in time: the tab says so at once.
    CredentialStore::setTimeLimit(300);
    ASSERT_EQ(::kill(keyring, SIGSTOP), 0);
    email.passField()->setText(QStringLiteral("новый"));
    Q_EMIT email.passField()->editingFinished();
    // The data file is written even while the service is silent; the hint alone reports the
    // password.
    EXPECT_TRUE(store().writeNow());
    ::kill(keyring, SIGCONT);
    CredentialStore::setTimeLimit(5000);
    EXPECT_TRUE(email.hintLabel()->text().contains(notKept)) << email.hintLabel()->text().toStdString();

    // Its late answer keeps the password, and the tab says that too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return email.hintLabel()->text().contains(kept); }, 20000))
        << email.hintLabel()->text().toStdString();
    EXPECT_EQ(CredentialStore::readPassword(dataDir()), QStringLiteral("новый"));
}

} // namespace
