/*
 * Exercises the email settings tab, from single fields up to a connection test against a local
 * SMTP peer. The plain tests commit a field or pick from a list, then compare the store's email
 * settings with the text the tab shows. The connection tests start a Python peer first, fill in an
 * account that points at it, press the test button and run the event loop until the tab reports
 * that it has finished.
 */
#include "SettingsTestSupport.h"

#include "SmtpPeers.h"
#include "settings/SmtpError.h"
#include "settings/ui/EmailSettingsViewController.h"
#include "KeyProbes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kLogin = QStringLiteral("shop@romashka.test");
// The spaces at the ends tell a password stored as typed from one that was trimmed.
const QString kPassword = QStringLiteral(" секрет 42 ");

class EmailSettingsTest : public SettingsWindowTest {
protected:
    std::unique_ptr<EmailSettingsViewController> tab() {
        return std::make_unique<EmailSettingsViewController>(store());
    }
    // Commits an edit as the user would by leaving the field: setText by itself does not emit
    // editingFinished.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // Chooses an entry by its visible title. activated is raised by hand because setCurrentIndex
    // does not emit it. A missing title ends this helper alone, and the calling test runs on with
    // the failure recorded.
    static void pick(QComboBox* popup, const QString& title) {
        const int index = popup->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
    }
    const EmailSettings& stored() const { return store().data().settings.email; }
};

TEST_F(EmailSettingsTest, APresetFillsServerPortAndEncryptionAndOtherKeepsThem) {
    const auto email = tab();
    EXPECT_EQ(email->providerPopup()->currentText(), QStringLiteral("Другой (указать вручную)"));
    // Port 587 and no encryption both differ from what the preset brings, so the checks below
    // would catch a preset that filled in the server alone.
    type(email->portField(), QStringLiteral("587"));
    pick(email->securityPopup(), QStringLiteral("Без шифрования"));

    pick(email->providerPopup(), QStringLiteral("Яндекс.Почта"));

    const QString yandex = *EmailProviders::smtpHost(EmailProvider::Yandex);
    EXPECT_EQ(email->hostField()->text(), yandex);
    EXPECT_EQ(stored().smtpHost, yandex);
    EXPECT_EQ(stored().smtpPort, 465);
    EXPECT_EQ(stored().security, SmtpSecurity::Ssl);

    // The provider shown follows the server name: a host that belongs to no preset turns the list
    // to the manual entry.
    type(email->hostField(), QStringLiteral("mail.own.test"));
    EXPECT_EQ(email->providerPopup()->currentText(), QStringLiteral("Другой (указать вручную)"));
    // Picking the manual entry fills in nothing, so the typed server stays.
    pick(email->providerPopup(), QStringLiteral("Другой (указать вручную)"));
    EXPECT_EQ(stored().smtpHost, QStringLiteral("mail.own.test"));

    // The name is matched to a preset without regard to case and after trimming, yet it is stored
    // in the capitals that were typed.
    type(email->hostField(), QStringLiteral("  ") + yandex.toUpper());
    EXPECT_EQ(email->providerPopup()->currentText(), QStringLiteral("Яндекс.Почта"));
    EXPECT_EQ(stored().smtpHost, yandex.toUpper());
}

TEST_F(EmailSettingsTest, EncryptionSwitchFollowsTheUsualPortUnlessTheUserChoseOne) {
    struct Case {
        const char* name;
        QString portBefore;
        QString security;
        QString portAfter;
    };
    // The cases share one tab and their order matters: the tab starts on SSL/TLS and each case
    // picks the opposite of the one before, so every pick is a real switch. Only the usual ports
    // 465 and 25 are exchanged for each other; 587 stays whichever way the switch goes, and a port
    // that is empty or not a number gets the usual one.
    const Case cases[] = {
        {"465 to plain", QStringLiteral("465"), QStringLiteral("Без шифрования"), QStringLiteral("25")},
        {"25 back to TLS", QStringLiteral("25"), QStringLiteral("SSL/TLS"), QStringLiteral("465")},
        {"587 kept going plain", QStringLiteral("587"), QStringLiteral("Без шифрования"),
         QStringLiteral("587")},
        {"587 kept going back", QStringLiteral("587"), QStringLiteral("SSL/TLS"), QStringLiteral("587")},
        {"empty port filled in", QString(), QStringLiteral("Без шифрования"), QStringLiteral("25")},
        {"unreadable port replaced", QStringLiteral("abc"), QStringLiteral("SSL/TLS"), QStringLiteral("465")},
    };
    const auto email = tab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(email->portField(), c.portBefore);
        pick(email->securityPopup(), c.security);
        EXPECT_EQ(email->portField()->text(), c.portAfter);
        EXPECT_EQ(stored().smtpPort, c.portAfter.toLongLong());
        EXPECT_EQ(toText(stored().security), c.security);
    }
}

// The hint says the connection is encrypted only while it is: after each way of choosing the
// encryption, and on opening the tab with either stored.
TEST_F(EmailSettingsTest, TheHintTellsTheEncryptionChosen) {
    const QString encrypted = QStringLiteral("Соединение шифруется SSL/TLS");
    const QString plain = QStringLiteral("Без шифрования — только с почтовым сервером на этом компьютере");
    const auto email = tab();
    EXPECT_TRUE(email->hintLabel()->text().contains(encrypted));
    pick(email->securityPopup(), QStringLiteral("Без шифрования"));
    EXPECT_FALSE(email->hintLabel()->text().contains(encrypted));
    EXPECT_TRUE(email->hintLabel()->text().contains(plain));
    // A second tab on the same store takes its hint from the stored setting, with no pick made in
    // it.
    EXPECT_TRUE(tab()->hintLabel()->text().contains(plain)) << "a tab opened on the stored choice";
    // The preset turns encryption back on without the encryption list being touched, and the hint
    // must follow that too.
    pick(email->providerPopup(), QStringLiteral("Яндекс.Почта"));
    EXPECT_TRUE(email->hintLabel()->text().contains(encrypted));
    EXPECT_FALSE(email->hintLabel()->text().contains(plain));
}

TEST_F(EmailSettingsTest, CommittedFieldsAreStoredTrimmedOrAsTyped) {
    struct Case {
        const char* name;
        QString port;
        qint64 stored;
    };
    const auto email = tab();
    // Text that is no number falls back to 465, the usual port for the encryption in force. A
    // number outside the port range is stored as it is, and in each case the field keeps what was
    // typed.
    for (const Case& c : {Case{"empty", QString(), 465}, Case{"letters", QStringLiteral("abc"), 465},
                          Case{"above the range", QStringLiteral("70000"), 70000},
                          Case{"negative", QStringLiteral("-5"), -5}}) {
        SCOPED_TRACE(c.name);
        type(email->portField(), c.port);
        EXPECT_EQ(stored().smtpPort, c.stored);
        EXPECT_EQ(email->portField()->text(), c.port);
    }
    // Login and sender address lose the spaces and tabs around them; the password, the sender's
    // name and the letter's body keep theirs.
    type(email->userField(), QStringLiteral(" \tshop@romashka.test "));
    type(email->passField(), kPassword);
    type(email->fromField(), QStringLiteral(" shop@romashka.test"));
    // No signal is raised by hand here: setPlainText already emits textChanged.
    email->bodyView()->setPlainText(QStringLiteral("Тело\n"));
    type(email->fromNameField(), QStringLiteral(" Ромашка "));
    email->copyToSelfCheck()->click();

    EXPECT_EQ(stored().username, kLogin);
    EXPECT_EQ(stored().password, kPassword);
    EXPECT_EQ(stored().fromEmail, kLogin);
    EXPECT_EQ(stored().fromName, QStringLiteral(" Ромашка "));
    EXPECT_EQ(stored().bodyTemplate, QStringLiteral("Тело\n"));
    EXPECT_TRUE(stored().copyToSelf);
    EXPECT_EQ(email->passField()->echoMode(), QLineEdit::Password);
}

TEST_F(EmailSettingsTest, ThePasswordIsNeverWrittenToTheDataFile) {
    const auto email = tab();
    type(email->passField(), kPassword);
    store().writeNow();
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains(kPassword.toUtf8()));
    // The line before looks for the password with its spaces; this one would also find it trimmed.
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("секрет"));
}

// Adds a local SMTP peer that is given one login and one password. The directory is declared
// before the peer, so it is destroyed after it and outlives the peer's use of its path.
class EmailConnectionTest : public EmailSettingsTest {
protected:
    void SetUp() override {
        // The base fixture goes first. A failed assertion in SetUp makes the framework skip the
        // test body, so no test runs without its peer.
        EmailSettingsTest::SetUp();
        ASSERT_TRUE(m_mailDir.isValid());
        ASSERT_TRUE(m_peer.start(QStringLiteral("smtp_peer.py"),
                                 {m_mailDir.filePath(QStringLiteral("received.json")), kLogin, kPassword}));
    }
    // Points the tab at the peer. The encryption is chosen before the port is typed, since
    // switching it may replace the port. The user name field is left empty, and the login must
    // still succeed with the sender's address filled in.
    void fillAccount(EmailSettingsViewController& email, const QString& password) {
        type(email.hostField(), QStringLiteral("127.0.0.1"));
        pick(email.securityPopup(), QStringLiteral("Без шифрования"));
        type(email.portField(), QString::number(m_peer.port()));
        type(email.fromField(), kLogin);
        type(email.passField(), password);
    }
    // Runs the event loop for up to 30 seconds, so that the result can arrive while the test
    // waits. False means the time ran out.
    static bool finished(const EmailSettingsViewController& email) {
        return QTest::qWaitFor([&email] { return !email.isTesting(); }, 30000);
    }

    QTemporaryDir m_mailDir;
    PythonPeer m_peer;
};

TEST_F(EmailConnectionTest, TheTestLogsInOffTheWindowThreadAndReportsSuccess) {
    const auto email = tab();
    fillAccount(*email, kPassword);

    email->testBtn()->click();

    // The click has returned while the test is still running, which it could not do if the
    // connection were made inside the click.
    EXPECT_TRUE(email->isTesting());
    EXPECT_FALSE(email->testBtn()->isEnabled());
    EXPECT_EQ(email->testLabel()->text(), QStringLiteral("Подключаемся к 127.0.0.1:") +
                                              QString::number(m_peer.port()) + QStringLiteral("…"));
    email->testConnection(); // refused while one runs
    ASSERT_TRUE(finished(*email));
    EXPECT_TRUE(email->testBtn()->isEnabled());
    EXPECT_EQ(email->testLabel()->text(), QStringLiteral("Подключение и авторизация — ОК."));
    EXPECT_EQ(email->testLabel()->palette().color(QPalette::WindowText), QColor(0x28, 0xA7, 0x45));
    EXPECT_EQ(accessibleName(email->testLabel()), email->testLabel()->text()) << "what a screen reader reads";
}

// Pressed by the keyboard, the button is disabled and keeps the focus all the time the test runs: a
// screen reader hears no other control.
TEST_F(EmailConnectionTest, TheFocusStaysOnTheTestButton) {
    const auto email = tab();
    fillAccount(*email, kPassword);
    email->show();
    email->activateWindow();
    // A widget gets the keyboard focus only in an active window, so the test waits for activation
    // before it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(email.get()));
    email->testBtn()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(email->testBtn()->hasFocus());

    // Collects each focus change during the run. A look at the final focus alone would miss a
    // focus that left the button and came back.
    QList<QWidget*> focused;
    const QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, [&focused](QWidget*, QWidget* now) { focused.append(now); });
    QTest::keyClick(email->testBtn(), Qt::Key_Space);
    ASSERT_TRUE(email->isTesting());
    EXPECT_FALSE(email->testBtn()->isEnabled());
    ASSERT_TRUE(finished(*email));
    QObject::disconnect(watch);
    EXPECT_EQ(QApplication::focusWidget(), email->testBtn());
    EXPECT_TRUE(focused.isEmpty()) << "the focus went elsewhere meanwhile";
    EXPECT_EQ(email->testLabel()->text(), QStringLiteral("Подключение и авторизация — ОК."));
}

TEST_F(EmailConnectionTest, ARefusedLoginAndAMissingServerAreShownInRed) {
    const auto email = tab();
    fillAccount(*email, QStringLiteral("неверный"));

    email->testBtn()->click();

    ASSERT_TRUE(finished(*email));
    // Only the beginning is compared, because details follow the colon.
    EXPECT_TRUE(email->testLabel()->text().startsWith(QStringLiteral("Логин или пароль не приняты: ")));
    EXPECT_EQ(email->testLabel()->palette().color(QPalette::WindowText), QColor(0xFF, 0x3B, 0x30));

    // With no server name there is nothing to connect to, and the tab must show the same text as
    // the error for unconfigured mail.
    type(email->hostField(), QString());
    email->testBtn()->click();
    ASSERT_TRUE(finished(*email));
    EXPECT_EQ(email->testLabel()->text(), SmtpError::notConfigured().description());
    EXPECT_EQ(accessibleName(email->testLabel()), email->testLabel()->text()) << "what a screen reader reads";
}

TEST_F(EmailSettingsTest, TabInTheBodyTemplateMovesOn) {
    // QPlainTextEdit inserts a tab character by default, which would trap keyboard users in the
    // field.
    const auto email = tab();
    email->show();
    expectTabMovesOn(email->bodyView());
}

} // namespace
