/*
 * Checks the SMTP client from both ends: what a server received, and which SmtpError the caller
 * got, down to its Russian text. One fixture talks to a peer that reports the delivered mail as
 * JSON, with or without TLS; the other hands a script its replies and reads back a log of the
 * commands. The remaining tests cover refusals made before connecting, unreachable servers, error
 * texts, and sessions cut after each byte. Settings and mail start from account and invoiceMail,
 * which tests then change, and errorOf turns a thrown error into a value to compare.
 */
#include "settings/Smtp.h"

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "SmtpPeers.h"
#include "TestSupport.h"

namespace {

// The scripted cases that name the login line spell out this value's base64, so a new login needs
// new text there too. It differs from the sender's address, which lets a test tell which of the
// two was used to log in.
const QString kLogin = QStringLiteral("shop-login");
// The Cyrillic part makes the encoding matter: the client has to send the base64 of the UTF-8
// bytes, and Latin-1 would lose these letters.
const QString kPassword = QStringLiteral("S3cr3t-пароль");

// An unreadable fixture gives an empty array, not a failure. A test that compares attachments
// should first check that this is not empty, as an empty attachment would equal an empty report.
QByteArray samplePdf() {
    QFile file(QStringLiteral(ZARNIK_TEST_FIXTURES "/mail-message/invoice.pdf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The port is a qint64, wider than a real port, so that tests can pass values such as -1 and 70000
// and see the client refuse them. The domain of fromEmail is also the one expected at the end of
// the Message-ID.
EmailSettings account(const QString& host, qint64 port, SmtpSecurity security) {
    EmailSettings st;
    st.smtpHost = host;
    st.smtpPort = port;
    st.security = security;
    st.username = kLogin;
    st.password = kPassword;
    st.fromEmail = QStringLiteral("shop@romashka.test");
    st.fromName = QStringLiteral("ООО «Ромашка»");
    return st;
}

// The copy goes to the sender's own address, so a normal delivery has two recipients, To first and
// Cc second. The subject and the attachment name are long and Cyrillic, so their headers have to
// be both encoded and folded.
OutgoingMail invoiceMail() {
    OutgoingMail mail;
    mail.to = QStringLiteral("buyer@client.test");
    mail.cc = QStringLiteral("shop@romashka.test");
    mail.subject = QStringLiteral("ООО «Очень длинное название покупателя» — счёт на оплату № 2025-000123 от "
                                  "05.09.2025 за поставку товаров");
    // The line with a lone dot would end the message early in SMTP unless the client doubles the
    // dot; the delivered body must show it as a single dot again.
    mail.body = QStringLiteral("Добрый день!\n\nСчёт во вложении.\n.\nС уважением");
    mail.attachmentName =
        QStringLiteral("Счёт № 2025-000123 от 05.09.2025 для ООО «Очень длинное название».pdf");
    mail.attachmentData = samplePdf();
    return mail;
}

// Limits no answering peer comes near, however busy the machine: a session that answers is never cut
// by one, so its verdict does not depend on the machine's speed.
SmtpOptions patientOptions(const QList<QSslCertificate>& ca = {}) {
    SmtpOptions options;
    options.connectTimeoutMs = 120000;
    options.receiveTimeoutMs = 120000;
    options.commandTimeoutMs = 120000;
    options.messageTimeoutMs = 300000;
    options.extraCaCertificates = ca;
    return options;
}
// A session waits out far less than that: far below the limits, far above what any answer takes.
constexpr int kNoLimitWaitedMs = 60000;

// Short limits, so the time-out cases take a fraction of a second; only for a peer that stays silent.
SmtpOptions quickOptions(const QList<QSslCertificate>& ca = {}) {
    // These numbers appear in the expected texts: 400 ms reads as «0,4 с» and 4000 ms as «4 с».
    // Changing one here means changing the text that names it.
    SmtpOptions options;
    options.connectTimeoutMs = 400;
    options.receiveTimeoutMs = 400;
    options.commandTimeoutMs = 2000;
    options.messageTimeoutMs = 4000;
    options.extraCaCertificates = ca;
    return options;
}

// An empty result means the call succeeded. Only SmtpError is caught; any other exception goes on
// to googletest, which reports it as a failure of the test.
std::optional<SmtpError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SmtpError& error) {
        return error;
    }
    return std::nullopt;
}

QString connectFailure(const QString& reason) {
    return QStringLiteral("Не удалось подключиться к SMTP-серверу: ") + reason;
}

// AUTH LOGIN sends the password as base64 of its UTF-8 bytes, so a text that quotes the session
// could leak it in that form as well; both forms are looked for.
void expectNoSecret(const QString& text) {
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_FALSE(text.contains(QString::fromLatin1(kPassword.toUtf8().toBase64())));
}

// Tests share one set of certificates, while each gets its own directory and its own peer. A test
// starts the peer, runs the client against its port, then reads the report the peer left in the
// directory.
class SmtpRealPeerTest : public ::testing::Test {
protected:
    // Made when the suite starts rather than when the program loads, so a run that filters these
    // tests out does not call openssl. The reset at the end of the suite removes the temporary
    // directory with the keys.
    static void SetUpTestSuite() { s_certs = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certs.reset(); }

    // The script takes its arguments by position: report file, login, password, and then
    // certificate and key only for TLS. The method returns void because ASSERT_TRUE needs that.
    void startPeer(bool tls, const QString& cert = {}, const QString& key = {}) {
        QStringList args{m_dir.filePath(QStringLiteral("received.json")), kLogin, kPassword};
        if (tls) {
            args << cert << key;
        }
        ASSERT_TRUE(m_peer.start(QStringLiteral("smtp_peer.py"), args));
    }

    // A missing file or broken JSON gives an empty object, whose fields read as empty strings and
    // arrays, so the comparisons that expect a value fail instead of crashing here.
    QJsonObject received() const {
        QFile file(m_dir.filePath(QStringLiteral("received.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    static std::unique_ptr<TestCertificates> s_certs;
    // Declared before the peer, so it is destroyed after it: the directory outlives the process
    // object whose script writes there.
    QTemporaryDir m_dir;
    PythonPeer m_peer;
};

std::unique_ptr<TestCertificates> SmtpRealPeerTest::s_certs;

// Compares the envelope (the MAIL and RCPT addresses), the decoded headers, the body and the
// attachment with the mail from invoiceMail sent by the unchanged account. The sender, the
// recipients and their order are fixed here; only the subject, body and attachment are taken from
// `mail`, so a test that changes addresses has to make its own checks.
void expectDelivered(const QJsonObject& got, const OutgoingMail& mail) {
    EXPECT_EQ(got[QStringLiteral("mail_from")].toString(), QStringLiteral("shop@romashka.test"));
    EXPECT_EQ(got[QStringLiteral("rcpt_tos")].toArray(),
              QJsonArray({QStringLiteral("buyer@client.test"), QStringLiteral("shop@romashka.test")}));
    // One peer can serve several sessions: the TLS test logs in once to test the account and again
    // to send. The last login belongs to the delivery.
    EXPECT_EQ(got[QStringLiteral("logins")].toArray().last().toString(), kLogin);
    EXPECT_EQ(got[QStringLiteral("from")].toString(), QStringLiteral("ООО «Ромашка» <shop@romashka.test>"));
    EXPECT_EQ(got[QStringLiteral("to")].toString(), QStringLiteral("buyer@client.test"));
    EXPECT_EQ(got[QStringLiteral("cc")].toString(), QStringLiteral("shop@romashka.test"));
    EXPECT_EQ(got[QStringLiteral("subject")].toString(), mail.subject);
    EXPECT_FALSE(got[QStringLiteral("date")].toString().isEmpty());
    const QString messageId = got[QStringLiteral("message_id")].toString();
    EXPECT_TRUE(messageId.startsWith(QLatin1Char('<')) &&
                messageId.endsWith(QStringLiteral("@romashka.test>")))
        << messageId.toStdString();
    EXPECT_LE(got[QStringLiteral("longest_header_line")].toInt(), 120) << "long texts are folded";
    EXPECT_EQ(got[QStringLiteral("body")].toString(), mail.body);
    EXPECT_EQ(got[QStringLiteral("attachment_type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(got[QStringLiteral("attachment_name")].toString(), mail.attachmentName);
    // The report is JSON, which has no type for raw bytes, so the attachment travels in it as
    // base64.
    EXPECT_EQ(QByteArray::fromBase64(got[QStringLiteral("attachment")].toString().toLatin1()),
              mail.attachmentData);
}

TEST_F(SmtpRealPeerTest, PlainLoopbackDeliversTheInvoice) {
    startPeer(false);
    const OutgoingMail mail = invoiceMail();
    // Without this, an unreadable fixture would be sent as an empty attachment and still compare
    // equal.
    ASSERT_FALSE(mail.attachmentData.isEmpty());
    const auto error = errorOf([&] {
        Smtp::send(account(QStringLiteral("127.0.0.1"), m_peer.port(), SmtpSecurity::Plain), mail,
                   patientOptions());
    });
    ASSERT_FALSE(error) << error->description().toStdString();
    expectDelivered(received(), mail);
}

TEST_F(SmtpRealPeerTest, CopyToTheRecipientItselfIsNotSentTwice) {
    startPeer(false);
    OutgoingMail mail = invoiceMail();
    // The same address as To, differing only in letter case. The client has to compare the two
    // without regard to case, then drop both the second RCPT and the Cc header.
    mail.cc = QStringLiteral("Buyer@CLIENT.test");
    Smtp::send(account(QStringLiteral("127.0.0.1"), m_peer.port(), SmtpSecurity::Plain), mail,
               patientOptions());
    const QJsonObject got = received();
    EXPECT_EQ(got[QStringLiteral("rcpt_tos")].toArray(), QJsonArray({QStringLiteral("buyer@client.test")}));
    // isNull is true for a JSON null but not for an absent key, so this also fails when the report
    // is missing or empty.
    EXPECT_TRUE(got[QStringLiteral("cc")].isNull());
}

TEST_F(SmtpRealPeerTest, CyrillicDomainsGoInAsciiAndHeaderTextsOnOneLine) {
    startPeer(false);
    EmailSettings st = account(QStringLiteral("127.0.0.1"), m_peer.port(), SmtpSecurity::Plain);
    st.fromEmail = QStringLiteral("shop@ромашка.рф");
    // A line break in a header text has to become one space, CRLF as well as a bare LF. In the
    // subject below that keeps «Bcc: …» part of the text; kept as a break, it would start a header
    // of its own.
    st.fromName = QStringLiteral("ООО\r\nРомашка");
    OutgoingMail mail = invoiceMail();
    mail.to = QStringLiteral("info@пример.рф");
    // The sender gets the copy, so the same Cyrillic domain has to come out in its ASCII form in
    // MAIL, in RCPT and in the From header. Only the domain is converted; the part before the @
    // stays as it is.
    mail.cc = st.fromEmail;
    mail.subject = QStringLiteral("Счёт № 5\r\nBcc: spy@evil.test\nот 05.09.2025");
    const auto error = errorOf([&] { Smtp::send(st, mail, patientOptions()); });
    ASSERT_FALSE(error) << error->description().toStdString();
    const QJsonObject got = received();
    EXPECT_EQ(got[QStringLiteral("mail_from")].toString(), QStringLiteral("shop@xn--80aa3agjl3d.xn--p1ai"));
    EXPECT_EQ(got[QStringLiteral("rcpt_tos")].toArray(),
              QJsonArray({QStringLiteral("info@xn--e1afmkfd.xn--p1ai"),
                          QStringLiteral("shop@xn--80aa3agjl3d.xn--p1ai")}));
    EXPECT_EQ(got[QStringLiteral("to")].toString(), QStringLiteral("info@xn--e1afmkfd.xn--p1ai"));
    EXPECT_EQ(got[QStringLiteral("from")].toString(),
              QStringLiteral("ООО Ромашка <shop@xn--80aa3agjl3d.xn--p1ai>"));
    EXPECT_EQ(got[QStringLiteral("subject")].toString(),
              QStringLiteral("Счёт № 5 Bcc: spy@evil.test от 05.09.2025"));
    EXPECT_EQ(got[QStringLiteral("body")].toString(), mail.body);
}

TEST_F(SmtpRealPeerTest, TestLogsInWithTheSenderWhenNoUserName) {
    startPeer(false);
    // The mixed case shows that the loopback check for unencrypted sessions ignores letter case.
    // Both calls below use the same peer, one session each.
    EmailSettings st = account(QStringLiteral("LocalHost"), m_peer.port(), SmtpSecurity::Plain);
    EXPECT_TRUE(Smtp::test(st, patientOptions()));
    // A user name of nothing but white space counts as absent, and the sender's address is used to
    // log in instead. It is set to kLogin, since that is the name the peer was started with; it
    // has no @, so testing an account must not demand a full address.
    st.username = QStringLiteral("  \n");
    st.fromEmail = kLogin;
    EXPECT_TRUE(Smtp::test(st, patientOptions()));
}

TEST_F(SmtpRealPeerTest, WrongPasswordIsAuthFailedWithoutTheSecret) {
    startPeer(false);
    EmailSettings st = account(QStringLiteral("127.0.0.1"), m_peer.port(), SmtpSecurity::Plain);
    st.password = kPassword + QStringLiteral("x");
    const auto error = errorOf([&] { Smtp::test(st, patientOptions()); });
    ASSERT_TRUE(error);
    // The kind is checked apart from the text: the text is built from a fixed opening, the
    // server's own words and a fixed hint, and only the two fixed parts are compared below.
    EXPECT_EQ(error->kind(), SmtpError::Kind::AuthFailed) << error->description().toStdString();
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Логин или пароль не приняты: ")));
    EXPECT_TRUE(error->description().endsWith(
        QStringLiteral(". Для Яндекс.Почты и Mail.ru нужен «пароль приложения».")));
    EXPECT_FALSE(error->description().contains(st.password));
    expectNoSecret(error->description());
}

TEST_F(SmtpRealPeerTest, ImplicitTlsDeliversTheInvoice) {
    // An empty list means openssl failed. Stopping here tells that apart from a client that
    // refuses a good certificate.
    ASSERT_FALSE(s_certs->ca.isEmpty());
    startPeer(true, s_certs->localhostCert, s_certs->localhostKey);
    const OutgoingMail mail = invoiceMail();
    // The name has to be one the certificate was made for; it covers "localhost" and 127.0.0.1.
    const EmailSettings st = account(QStringLiteral("localhost"), m_peer.port(), SmtpSecurity::Ssl);
    EXPECT_TRUE(Smtp::test(st, patientOptions(s_certs->ca)));
    const auto error = errorOf([&] { Smtp::send(st, mail, patientOptions(s_certs->ca)); });
    ASSERT_FALSE(error) << error->description().toStdString();
    expectDelivered(received(), mail);
}

TEST_F(SmtpRealPeerTest, RefusedCertificatesAreNamedInRussian) {
    ASSERT_FALSE(s_certs->ca.isEmpty());
    struct Case {
        const char* name;
        QString cert;
        QString key;
        // False only for the first case, where a good certificate for the right name is refused
        // because its authority was not passed in. The other cases pass the authority, so that the
        // wrong name, the expired date or the self-signature is the only thing left to refuse.
        bool trustCa;
        QString reason;
    };
    const QList<Case> cases{
        {"unknown authority", s_certs->localhostCert, s_certs->localhostKey, false,
         QStringLiteral("он выдан неизвестным центром сертификации")},
        {"name of another host", s_certs->otherCert, s_certs->otherKey, true,
         QStringLiteral("он выдан для другого имени сервера")},
        {"expired", s_certs->expiredCert, s_certs->expiredKey, true,
         QStringLiteral("срок его действия истёк")},
        {"self-signed", s_certs->selfSignedCert, s_certs->selfSignedKey, true,
         QStringLiteral("он самоподписанный")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A peer gets its certificate when it starts, so each case needs its own; the fixture's
        // m_peer stays unused here.
        PythonPeer peer;
        ASSERT_TRUE(peer.start(QStringLiteral("smtp_peer.py"), {m_dir.filePath(QStringLiteral("unused.json")),
                                                                kLogin, kPassword, c.cert, c.key}));
        const auto error = errorOf([&] {
            Smtp::test(account(QStringLiteral("localhost"), peer.port(), SmtpSecurity::Ssl),
                       patientOptions(c.trustCa ? s_certs->ca : QList<QSslCertificate>()));
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(),
                  connectFailure(QStringLiteral("сертификат сервера не принят: ") + c.reason));
    }
}

// Error replies and broken connections from a scripted server.
class SmtpScriptedTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;

    QString logPath() const { return m_dir.filePath(QStringLiteral("received.log")); }
    // Empty lines are dropped, so the blank lines of a message do not show up and cannot be
    // counted. A missing log gives an empty list, the same as a server that got no command.
    QStringList receivedLines() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }
};

// The first word of each command line, "*" for words not named in `known`, and "." for a whole message.
QStringList verbsOf(const QStringList& lines, const QStringList& known) {
    QStringList verbs;
    // Set by a DATA line and cleared by the line with a lone dot, so the message's own lines are
    // not taken for commands. «DATA», «Subject: x», «.», «QUIT» give DATA, ".", QUIT. When the
    // session ends after DATA without a message, nothing is added for it.
    bool inMessage = false;
    for (const QString& line : lines) {
        if (inMessage) {
            inMessage = line != QStringLiteral(".");
            if (!inMessage) {
                verbs.append(line);
            }
            continue;
        }
        const QString verb = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
        // The caller passes its expected list as `known`, so a command it did not expect turns
        // into "*" and still takes a place in the result. This is how the base64 password is
        // matched without being spelled out.
        verbs.append(known.contains(verb) ? verb : QStringLiteral("*"));
        inMessage = verb == QStringLiteral("DATA");
    }
    return verbs;
}

TEST_F(SmtpScriptedTest, ServerRepliesDecideTheOutcome) {
    struct Case {
        const char* name;
        // JSON that maps a step to the reply given there; steps not named keep the script's own
        // replies. The strings are raw, so \n reaches the script as a JSON escape and marks a new
        // reply line. Values that start with "!" ask for a behaviour instead of a reply.
        const char* scenario;
        bool sendMail; // else test the account
        SmtpSecurity security;
        // A text with %1 gets the peer's port filled in at run time, as the port is not known when
        // the table is built.
        std::optional<QString> description; // absent: success
        // Empty means the commands are not compared, not that none were sent. In the failing cases
        // that list them, the list ends with the command that failed: the client sends no QUIT
        // after an error, whereas a listed success ends with QUIT.
        QStringList sent;                   // commands (by their first word) the server got, in order
    };
    const Case cases[] = {
        {"greeting refused",
         R"({"greeting": "554 no service"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер отклонил письмо: no service"),
         {}},
        {"EHLO refused, HELO accepted",
         R"({"EHLO": "502 not here"})",
         false,
         SmtpSecurity::Plain,
         SmtpError::authUnsupported().description(),
         {"EHLO", "HELO"}},
        {"no AUTH offered",
         R"({"EHLO": "250-script.test\n250 SIZE 100"})",
         true,
         SmtpSecurity::Plain,
         SmtpError::authUnsupported().description(),
         {"EHLO"}},
        {"lower-case auth counts",
         R"({"EHLO": "250-script.test\n250-auth=login\n250 HELP"})",
         false,
         SmtpSecurity::Plain,
         std::nullopt,
         {"EHLO", "AUTH", "c2hvcC1sb2dpbg==", "*", "QUIT"}},
        {"password refused",
         R"({"AUTH-PASS": "535 5.7.8 bad credentials"})",
         true,
         SmtpSecurity::Plain,
         SmtpError::authFailed(QStringLiteral("5.7.8 bad credentials")).description(),
         {"EHLO", "AUTH", "c2hvcC1sb2dpbg==", "*"}},
        {"AUTH LOGIN not understood",
         R"({"AUTH": "504 unrecognized"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер отклонил письмо: unrecognized"),
         {"EHLO", "AUTH"}},
        {"recipient refused, no DATA",
         R"({"RCPT": "550 no such user"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер отклонил письмо: no such user"),
         {"EHLO", "AUTH", "*", "*", "MAIL", "RCPT"}},
        {"recipient refused in a reply of two lines",
         R"({"RCPT": "550-5.1.1 <buyer@client.test>: no such user\n550 5.1.1 try another"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер отклонил письмо: 5.1.1 <buyer@client.test>: no such user 5.1.1 try another"),
         {"EHLO", "AUTH", "*", "*", "MAIL", "RCPT"}},
        {"recipient forwarded",
         R"({"RCPT": "251 will forward"})",
         true,
         SmtpSecurity::Plain,
         std::nullopt,
         {"EHLO", "AUTH", "*", "*", "MAIL", "RCPT", "RCPT", "DATA", ".", "QUIT"}},
        {"odd code below 400",
         R"({"DATA": "250 what"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер ответил непонятно (код 250): what"),
         {"EHLO", "AUTH", "*", "*", "MAIL", "RCPT", "RCPT", "DATA"}},
        {"message refused",
         R"({"MESSAGE": "552 too big"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Сервер отклонил письмо: too big"),
         {}},
        {"silent server",
         R"({"greeting": "!silent"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Ошибка SMTP: сервер не ответил за 0,4 с"),
         {}},
        {"greeting of endless lines",
         R"({"greeting": "!endless-lines"})",
         true,
         SmtpSecurity::Plain,
         QStringLiteral("Ошибка SMTP: сервер прислал слишком длинный ответ"),
         {}},
        {"greeting line without end",
         R"({"greeting": "!endless-line"})",
         false,
         SmtpSecurity::Plain,
         QStringLiteral("Ошибка SMTP: сервер прислал слишком длинный ответ"),
         {}},
        {"greeting that never ends though bytes keep coming",
         R"({"greeting": "!drip"})",
         false,
         SmtpSecurity::Plain,
         QStringLiteral("Ошибка SMTP: сервер не ответил за 0,4 с"),
         {}},
        // HELO follows; the server, still sending, never reads it, and its reply is bounded too.
        {"EHLO reply without end",
         R"({"EHLO": "!endless-lines"})",
         false,
         SmtpSecurity::Plain,
         QStringLiteral("Ошибка SMTP: сервер прислал слишком длинный ответ"),
         {}},
        {"dropped after MAIL",
         R"({"MAIL": "!close"})",
         true,
         SmtpSecurity::Plain,
         connectFailure(QStringLiteral("сервер закрыл соединение")),
         {"EHLO", "AUTH", "*", "*", "MAIL"}},
        {"dropped during QUIT still sent",
         R"({"QUIT": "!close"})",
         true,
         SmtpSecurity::Plain,
         std::nullopt,
         {}},
        {"QUIT refused still tested", R"({"QUIT": "500 no"})", false, SmtpSecurity::Plain, std::nullopt, {}},
        {"TLS peer hangs up at once",
         R"({"greeting": "!close"})",
         false,
         SmtpSecurity::Ssl,
         connectFailure(QStringLiteral("соединение разорвано")),
         {}},
        {"TLS never starts",
         R"({"greeting": "!silent"})",
         false,
         SmtpSecurity::Ssl,
         connectFailure(QStringLiteral("таймаут подключения к 127.0.0.1:%1")),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one log path. Without this, a case whose server logs nothing would be
        // compared with the commands of the case before it.
        QFile::remove(logPath());
        PythonPeer server;
        ASSERT_TRUE(
            server.start(QStringLiteral("smtp_script.py"), {logPath(), QString::fromUtf8(c.scenario)}));
        const EmailSettings st = account(QStringLiteral("127.0.0.1"), server.port(), c.security);
        // A peer that falls silent or never ends its reply is waited out by the short limits; one that
        // answers gets limits it never comes near.
        const QByteArray scenario(c.scenario);
        const SmtpOptions options =
            scenario.contains("!silent") || scenario.contains("!drip") ? quickOptions() : patientOptions();
        const auto error = errorOf([&] {
            if (c.sendMail) {
                Smtp::send(st, invoiceMail(), options);
            } else {
                EXPECT_TRUE(Smtp::test(st, options));
            }
        });
        // Has to come before receivedLines: until the script has ended, the last commands may not
        // be in the log yet.
        EXPECT_TRUE(server.waitForExit()) << "the peer ends with the session";
        if (c.description) {
            ASSERT_TRUE(error);
            // QString::arg prints a warning when the text has no place marker, so it is called
            // only for texts that have one.
            EXPECT_EQ(error->description(), c.description->contains(QStringLiteral("%1"))
                                                ? c.description->arg(server.port())
                                                : *c.description);
            expectNoSecret(error->description());
        } else {
            EXPECT_FALSE(error) << error->description().toStdString();
        }
        if (!c.sent.isEmpty()) {
            EXPECT_EQ(verbsOf(receivedLines(), c.sent), c.sent);
        }
    }
}

// Connected, but the server stops taking bytes: the message is not sent in its time.
TEST_F(SmtpScriptedTest, MessageTheServerDoesNotTakeIsASendTimeout) {
    PythonPeer server;
    ASSERT_TRUE(
        server.start(QStringLiteral("smtp_script.py"), {logPath(), QStringLiteral(R"({"stall": "DATA"})")}));
    OutgoingMail mail = invoiceMail();
    // More than the loopback connection's buffers hold.
    mail.attachmentData = QByteArray(24 << 20, 'x');
    // Only the message is limited short: every reply before it comes, however slowly.
    SmtpOptions options = patientOptions();
    // Taken from quickOptions so that the 4000 ms there gives the «4 с» expected below. With the
    // patient limit of 300000 ms the test would wait five minutes and see another number.
    options.messageTimeoutMs = quickOptions().messageTimeoutMs;
    const auto error = errorOf([&] {
        Smtp::send(account(QStringLiteral("127.0.0.1"), server.port(), SmtpSecurity::Plain), mail, options);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Ошибка SMTP: сервер не принял данные за 4 с"));
}

TEST_F(SmtpScriptedTest, CommandsCarryTheAccountAndTheMail) {
    PythonPeer server;
    // An empty scenario changes no reply, so the session runs through to QUIT.
    ASSERT_TRUE(server.start(QStringLiteral("smtp_script.py"), {logPath(), QStringLiteral("{}")}));
    Smtp::send(account(QStringLiteral("127.0.0.1"), server.port(), SmtpSecurity::Plain), invoiceMail(),
               patientOptions());
    ASSERT_TRUE(server.waitForExit()) << "the peer ends with the session";
    const QStringList lines = receivedLines();
    // Has to follow the client's own rule for the name after EHLO: the machine's host name, or
    // "localhost" when the system gives none.
    const QString name =
        QSysInfo::machineHostName().isEmpty() ? QStringLiteral("localhost") : QSysInfo::machineHostName();
    const QStringList expectedStart{
        QStringLiteral("EHLO ") + name,
        QStringLiteral("AUTH LOGIN"),
        QString::fromLatin1(kLogin.toUtf8().toBase64()),
        QString::fromLatin1(kPassword.toUtf8().toBase64()),
        QStringLiteral("MAIL FROM:<shop@romashka.test>"),
        QStringLiteral("RCPT TO:<buyer@client.test>"),
        QStringLiteral("RCPT TO:<shop@romashka.test>"),
        QStringLiteral("DATA"),
    };
    // Eight opening lines plus the final "." and "QUIT" make at least ten. Checked first so that
    // the two slices below cannot overlap in a short log; the message lines between them are not
    // compared.
    ASSERT_GE(lines.size(), expectedStart.size() + 2);
    EXPECT_EQ(lines.mid(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("."), QStringLiteral("QUIT")}));
}

// The wanted errors are about the settings and the addresses, not about reaching a server, so each
// check has to come before the connection. The order of the checks shows too: the remote plain
// case has the bad port 70000 and still expects the encryption error.
TEST(SmtpTest, RefusedBeforeAnyConnection) {
    struct Case {
        const char* name;
        QString host;
        // Kept wide so that no value is cut down on the way: in 16 bits 70000 would become 4464
        // and -1 would become 65535, both valid ports.
        qint64 port;
        SmtpSecurity security;
        QString fromEmail;
        QString to;
        QString description;
    };
    const QString ok = QStringLiteral("shop@romashka.test");
    const QString buyer = QStringLiteral("buyer@client.test");
    const QString tls = SmtpError::tlsRequired().description();
    const Case cases[] = {
        {"no server", QString(), 465, SmtpSecurity::Ssl, ok, buyer, SmtpError::notConfigured().description()},
        {"no sender", QStringLiteral("smtp.test"), 465, SmtpSecurity::Ssl, QString(), buyer,
         SmtpError::notConfigured().description()},
        {"plain to another loopback address", QStringLiteral("127.0.0.2"), 25, SmtpSecurity::Plain, ok, buyer,
         tls},
        {"plain to this machine by name", QSysInfo::machineHostName(), 25, SmtpSecurity::Plain, ok, buyer,
         tls},
        {"plain to a remote server", QStringLiteral("smtp.yandex.ru"), 70000, SmtpSecurity::Plain, ok, buyer,
         tls},
        {"port too large", QStringLiteral("smtp.test"), 70000, SmtpSecurity::Ssl, ok, buyer,
         connectFailure(QStringLiteral("некорректный порт 70000"))},
        {"negative port", QStringLiteral("smtp.test"), -1, SmtpSecurity::Ssl, ok, buyer,
         connectFailure(QStringLiteral("некорректный порт -1"))},
        {"port zero", QStringLiteral("127.0.0.1"), 0, SmtpSecurity::Plain, ok, buyer,
         connectFailure(QStringLiteral("некорректный порт 0"))},
        {"recipient with a command", QStringLiteral("smtp.test"), 465, SmtpSecurity::Ssl, ok,
         QStringLiteral("a@b.test>\r\nRCPT TO:<spy@evil.test"),
         QStringLiteral("Некорректный адрес электронной почты: «a@b.test>??RCPT TO:<spy@evil.test»")},
        {"sender with a header", QStringLiteral("smtp.test"), 465, SmtpSecurity::Ssl,
         QStringLiteral("shop@romashka.test\nBcc: spy@evil.test"), buyer,
         QStringLiteral("Некорректный адрес электронной почты: «shop@romashka.test?Bcc: spy@evil.test»")},
        {"recipient not ASCII before the @", QStringLiteral("smtp.test"), 465, SmtpSecurity::Ssl, ok,
         QStringLiteral("иван@почта.рф"),
         QStringLiteral("Некорректный адрес электронной почты: «иван@почта.рф»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmailSettings st = account(c.host, c.port, c.security);
        st.fromEmail = c.fromEmail;
        OutgoingMail mail = invoiceMail();
        mail.to = c.to;
        // Leaves the sender and the one recipient as the only addresses, so the error can come
        // from nothing but the field the case sets.
        mail.cc.reset();
        const auto error = errorOf([&] { Smtp::send(st, mail, patientOptions()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), c.description);
    }
}

TEST(SmtpTest, UnreachableServerKeepsTheSystemReason) {
    struct Case {
        const char* name;
        QString host;
        quint16 port;
        SmtpSecurity security;
        // Only the beginning is compared, because the rest is the system's own wording. For IPv6
        // and for the unknown name even the start of that wording is left open, since it depends
        // on the machine's network setup. The ::1 case also shows that this address counts as
        // loopback, or it would be refused for lack of encryption.
        QString reasonStart;
    };
    const RefusingPort refusing;
    const quint16 port = refusing.number();
    const Case cases[] = {
        {"refused, plain", QStringLiteral("127.0.0.1"), port, SmtpSecurity::Plain,
         connectFailure(QStringLiteral("сервер недоступен: Connection refused"))},
        {"refused, IPv6 loopback", QStringLiteral("::1"), port, SmtpSecurity::Plain,
         connectFailure(QStringLiteral("сервер недоступен: "))},
        {"refused, TLS", QStringLiteral("127.0.0.1"), port, SmtpSecurity::Ssl,
         connectFailure(QStringLiteral("сервер недоступен: Connection refused"))},
        {"host not found", QStringLiteral("no-such-host.invalid"), 465, SmtpSecurity::Ssl,
         connectFailure(QStringLiteral("сервер недоступен: "))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error =
            errorOf([&] { Smtp::test(account(c.host, c.port, c.security), patientOptions()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SmtpError::Kind::CannotConnect);
        EXPECT_TRUE(error->description().startsWith(c.reasonStart)) << error->description().toStdString();
    }
}

TEST(SmtpTest, DescriptionsOfEveryCase) {
    struct Case {
        SmtpError error;
        const char* expected;
    };
    // Texts that come from a server or the system are put on one line: CRLF, a bare CR and a bare
    // LF each become one space, and another control character becomes "?", so
    // "no\r\nsuch\ruser\x01" reads as «no such user?». Time limits are given in milliseconds and
    // shown in seconds, 20000 as «20 с».
    const Case cases[] = {
        {SmtpError::cannotConnect(QStringLiteral("таймаут отправки")),
         "Не удалось подключиться к SMTP-серверу: таймаут отправки"},
        {SmtpError::unexpected(334, QStringLiteral("VXNlcm5hbWU6")),
         "Сервер ответил непонятно (код 334): VXNlcm5hbWU6"},
        {SmtpError::authFailed(QStringLiteral("bad")),
         "Логин или пароль не приняты: bad. Для Яндекс.Почты и Mail.ru нужен «пароль приложения»."},
        {SmtpError::rejected(QStringLiteral("550 x")), "Сервер отклонил письмо: 550 x"},
        {SmtpError::rejected(QStringLiteral("5.1.1 <buyer@client.test>:\n5.1.1 no such user")),
         "Сервер отклонил письмо: 5.1.1 <buyer@client.test>: 5.1.1 no such user"},
        {SmtpError::rejected(QStringLiteral("no\r\nsuch\ruser\x01")),
         "Сервер отклонил письмо: no such user?"},
        {SmtpError::authFailed(QStringLiteral("bad\nlogin")),
         "Логин или пароль не приняты: bad login. Для Яндекс.Почты и Mail.ru нужен «пароль приложения»."},
        {SmtpError::unexpected(250, QStringLiteral("a\nb")), "Сервер ответил непонятно (код 250): a b"},
        {SmtpError::cannotConnect(QStringLiteral("он не прошёл проверку (код 9)\nThe certificate is bad")),
         "Не удалось подключиться к SMTP-серверу: он не прошёл проверку (код 9) The certificate is bad"},
        {SmtpError::notConfigured(),
         "Почта не настроена: заполните сервер и адрес отправителя (Настройки → Email)."},
        {SmtpError::tlsRequired(), "Нужно шифрование SSL/TLS: без него логин и пароль уходят открытым "
                                   "текстом. Выберите «SSL/TLS» и порт 465 "
                                   "(проверьте, что провайдер поддерживает этот порт)."},
        {SmtpError::authUnsupported(),
         "Сервер не поддерживает авторизацию (AUTH). Проверьте порт и способ шифрования."},
        {SmtpError::replyTooLong(), "Ошибка SMTP: сервер прислал слишком длинный ответ"},
        {SmtpError::noReply(20000), "Ошибка SMTP: сервер не ответил за 20 с"},
        {SmtpError::sendTimeout(15000), "Ошибка SMTP: сервер не принял данные за 15 с"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.expected));
    }
}

} // namespace

namespace {

// The bytes of a session's replies, each line with CRLF.
QByteArray wire(const QStringList& replies) {
    QByteArray bytes;
    for (const QString& reply : replies) {
        for (const QString& line : reply.split(QLatin1Char('\n'))) {
            bytes += line.toUtf8() + "\r\n";
        }
    }
    return bytes;
}

// A server that cuts the recorded session after each of its prefixes in turn: until the server has
// said all of its reply to the step that makes the call's promise (the message queued, the login
// accepted), every cut is an error, within the call's deadlines; after it, the call succeeded.
TEST(SmtpTest, ASessionCutAfterAnyPrefixIsAnErrorUntilItsPromiseIsMade) {
    const QStringList login{QStringLiteral("220 cut.test ready"),
                            QStringLiteral("250-cut.test\n250-SIZE 1000000\n250 AUTH LOGIN"),
                            QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                            QStringLiteral("235 2.7.0 accepted")};
    // Two recipient replies, because invoiceMail has a To and a different Cc.
    const QStringList sending =
        login + QStringList{QStringLiteral("250 2.1.0 sender ok"), QStringLiteral("250 2.1.5 recipient ok"),
                            QStringLiteral("250 2.1.5 recipient ok"), QStringLiteral("354 go ahead"),
                            QStringLiteral("250 2.0.0 queued as 1A2B")};
    const QString bye = QStringLiteral("221 2.0.0 bye");
    struct Case {
        const char* name;
        QStringList replies;
        // The login replies are 124 bytes and those up to the queued message 233. A cut at 123
        // lacks only the last LF of the login reply and still has to be an error; at 124 the test
        // of the account succeeds, even though the reply to QUIT never comes.
        qsizetype promisedAt; // bytes of the replies up to the end of the promise
        std::function<void(const EmailSettings&)> call;
    };
    const QList<Case> cases{
        {"sending the invoice", sending + QStringList{bye}, wire(sending).size(),
         [](const EmailSettings& st) { Smtp::send(st, invoiceMail(), patientOptions()); }},
        {"testing the account", login + QStringList{bye}, wire(login).size(),
         [](const EmailSettings& st) { Smtp::test(st, patientOptions()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PythonPeer peer;
        // Compact JSON keeps the whole recording in one argument; line breaks inside a reply are
        // escaped in it.
        const QByteArray replies =
            QJsonDocument(QJsonArray::fromStringList(c.replies)).toJson(QJsonDocument::Compact);
        ASSERT_TRUE(peer.start(QStringLiteral("smtp_cut_peer.py"), {QString::fromUtf8(replies)}));
        const EmailSettings st = account(QStringLiteral("localhost"), peer.port(), SmtpSecurity::Plain);
        const qsizetype whole = wire(c.replies).size();
        // The peer is not told the cut: it moves to the next prefix by itself, so this counter
        // stays in step only while each call opens exactly one connection. Sending takes 249
        // sessions, for cuts 0 to 248.
        for (qsizetype cut = 0; cut <= whole; ++cut) {
            SCOPED_TRACE(cut);
            QElapsedTimer timer;
            timer.start();
            const std::optional<SmtpError> error = errorOf([&] { c.call(st); });
            // The shortest patient limit is 120000 ms, twice this bound. A session below it ended
            // because the client noticed the closed connection, not because a limit ran out.
            EXPECT_LT(timer.elapsed(), kNoLimitWaitedMs) << "a cut session waited for a limit";
            EXPECT_EQ(error.has_value(), cut < c.promisedAt)
                << (error ? error->description().toStdString() : "a success");
            // Stops at the first failure, as later cuts would mostly repeat it and a session that
            // waits for its limits takes minutes.
            if (HasFailure()) {
                break;
            }
        }
    }
}

} // namespace
