/*
 * Runs the program with "--email-test" as a separate process and checks its exit status and both
 * output streams. A test starts a Python SMTP peer that is given the accepted login and password,
 * then writes a mail account into data.json and runs the command. The peer has to come first,
 * because its port goes into the account. An accepted login is reported on standard output alone,
 * a failure as a single line on standard error.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "settings/SmtpPeers.h"

namespace {

const QString kLogin = QStringLiteral("shop-login");
// Holds Cyrillic letters too, so the accepted login also covers a password beyond ASCII.
const QString kPassword = QStringLiteral("S3cr3t-пароль");

// The status stays -1 for a run that timed out, and run() gives the same for a crash, so neither
// passes for an exit with 0 or 1.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

class EmailTestCommandTest : public TempDataDirTest {
protected:
    // Replaces the whole file with one that holds the mail settings alone. The sender's address is
    // fixed, so an empty host leaves the server as the one thing not filled in.
    void writeAccount(const QString& host, int port, const QString& security, const QString& password) {
        const QJsonObject email{{QStringLiteral("smtpHost"), host},
                                {QStringLiteral("smtpPort"), port},
                                {QStringLiteral("security"), security},
                                {QStringLiteral("username"), kLogin},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("fromEmail"), QStringLiteral("shop@romashka.test")}};
        const QJsonObject root{{QStringLiteral("settings"), QJsonObject{{QStringLiteral("email"), email}}}};
        writeFile(QStringLiteral("data.json"), QJsonDocument(root).toJson());
    }

    // Runs the program as a user would, without a display or a session bus.
    Outcome run() const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // A platform set for the test run, such as offscreen, would hide that the command needs a
        // display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // As in a desktop session; otherwise Qt warns about it on standard error.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZARNIK_BINARY), {QStringLiteral("--email-test")});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    void startPeer() {
        ASSERT_TRUE(m_peer.start(QStringLiteral("smtp_peer.py"),
                                 {filePath(QStringLiteral("received.json")), kLogin, kPassword}));
    }

    QTemporaryDir m_runtimeDir;
    PythonPeer m_peer;
};

TEST_F(EmailTestCommandTest, AcceptedLoginPrintsOk) {
    startPeer();
    writeAccount(QStringLiteral("127.0.0.1"), m_peer.port(), QStringLiteral("Без шифрования"), kPassword);
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(
        outcome.out,
        QStringLiteral("SMTP OK: 127.0.0.1:%1 (Без шифрования), авторизация принята\n").arg(m_peer.port()));
    EXPECT_EQ(outcome.err, QString());
}

TEST_F(EmailTestCommandTest, FailuresPrintTheReasonWithoutTheSecret) {
    startPeer();
    struct Case {
        const char* name;
        QString host;
        QString security;
        QString password;
        QString errorStart;
    };
    const Case cases[] = {
        {"refused login", QStringLiteral("127.0.0.1"), QStringLiteral("Без шифрования"),
         kPassword + QStringLiteral("!"), QStringLiteral("SMTP FAIL: Логин или пароль не приняты: ")},
        {"plain to a remote server", QStringLiteral("smtp.yandex.ru"), QStringLiteral("Без шифрования"),
         kPassword, QStringLiteral("SMTP FAIL: Нужно шифрование SSL/TLS: ")},
        {"no server", QString(), QStringLiteral("SSL/TLS"), kPassword,
         QStringLiteral(
             "SMTP FAIL: Почта не настроена: заполните сервер и адрес отправителя (Настройки → Email).\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAccount(c.host, m_peer.port(), c.security, c.password);
        const Outcome outcome = run();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, QString());
        EXPECT_TRUE(outcome.err.startsWith(c.errorStart)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.endsWith(QLatin1Char('\n')));
        // Together with the line end checked above, one line break in total means exactly one line
        // of text.
        EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1);
        EXPECT_FALSE(outcome.err.contains(c.password));
        // SMTP logins send the password in Base64, so a message quoting the exchange could show it
        // in that form without containing the plain text.
        EXPECT_FALSE(outcome.err.contains(QString::fromLatin1(c.password.toUtf8().toBase64())));
    }
}

} // namespace
