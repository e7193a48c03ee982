#include "SettingsTestSupport.h"

#include "model/CredentialStore.h"
#include "settings/ui/EmailSettingsViewController.h"

#include <QLineEdit>

namespace {

using EmailPasswordKeyringTest = SettingsWindowTest;

TEST_F(EmailPasswordKeyringTest, ThePasswordGoesToTheSecretServiceOnly) {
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

} // namespace
