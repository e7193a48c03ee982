/*
 * Carries an SMTP dialogue over a blocking socket. The constructor connects and throws on failure;
 * from then on each step writes its bytes through transfer and waits in readUntil for a reply with
 * an accepted code. A failure goes to m_fail, where the first one stays and makes later steps do
 * nothing, until handshake throws it or the caller reads it. Received bytes pass through m_rx,
 * which keeps what belongs to the next reply. The order is handshake, commands, message, quit.
 */
#include "settings/SmtpSession.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QSysInfo>

#include "model/TlsTrust.h"

namespace {

constexpr qint64 kMaxReceive = 65536;
const QByteArray kCrlf = QByteArrayLiteral("\r\n");

QString hostAndPort(const EmailSettings& st) {
    return st.smtpHost + QLatin1Char(':') + QString::number(st.smtpPort);
}

// Port 0 names no service; the socket layer cannot connect to it.
bool isUsablePort(qint64 port) {
    return port > 0 && port <= 65535;
}

// Called for a code the step did not accept. 535 means refused credentials, another code below 400
// is out of place (354 where 250 was due), and the rest, such as 450 or 550, is a refusal.
SmtpError errorForReply(const SmtpReply& reply) {
    if (reply.code == 535) {
        return SmtpError::authFailed(reply.text);
    }
    if (reply.code < 400) {
        return SmtpError::unexpected(reply.code, reply.text);
    }
    return SmtpError::rejected(reply.text);
}

// Why a certificate was refused, chosen by Qt's code; Qt's own words follow only where no reason fits.
QString refusalReason(const QSslError& error) {
    switch (error.error()) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("он выдан для другого имени сервера");
    case QSslError::CertificateExpired:
        return QStringLiteral("срок его действия истёк");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("срок его действия ещё не начался");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("он самоподписанный");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return QStringLiteral("он выдан неизвестным центром сертификации");
    case QSslError::CertificateRevoked:
        return QStringLiteral("он отозван");
    default:
        // The line break becomes a space when SmtpError::description flattens the text.
        return QStringLiteral("он не прошёл проверку (код ") + QString::number(int(error.error())) +
               QStringLiteral(")\n") + error.errorString();
    }
}

QString heloName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

} // namespace

namespace Smtp {

Session::Session(const EmailSettings& st, const SmtpOptions& options)
    : m_st(st)
    , m_options(options) {
    if (m_st.security == SmtpSecurity::Plain && !isLoopbackHost(m_st.smtpHost)) {
        throw SmtpError::tlsRequired();
    }
    // Checked before open narrows the port to 16 bits, where 65561 would turn into 25.
    if (!isUsablePort(m_st.smtpPort)) {
        throw SmtpError::cannotConnect(QStringLiteral("некорректный порт ") + QString::number(m_st.smtpPort));
    }
    open();
}

Session::~Session() {
    // Drops the connection at once, without waiting for unsent bytes, so leaving by an exception
    // does not block here.
    m_socket.abort();
}

void Session::open() {
    const auto port = static_cast<quint16>(m_st.smtpPort);
    if (m_st.security == SmtpSecurity::Plain) {
        m_socket.connectToHost(m_st.smtpHost, port);
    } else {
        m_socket.setSslConfiguration(trustingConfiguration(m_options.extraCaCertificates));
        // The configured host is both the TLS server name and the name the certificate must match.
        m_socket.connectToHostEncrypted(m_st.smtpHost, port, m_st.smtpHost);
    }
    // Each of the two waits has the full limit: with 20000 ms, TCP and TLS together may take 40
    // seconds.
    if (!m_socket.waitForConnected(m_options.connectTimeoutMs)) {
        throw openingError();
    }
    if (m_st.security == SmtpSecurity::Ssl && !m_socket.waitForEncrypted(m_options.connectTimeoutMs)) {
        throw openingError();
    }
}

// Unreachable servers keep their system reason, a refused certificate says why; a connection that
// opened and then broke is a broken connection.
SmtpError Session::openingError() const {
    switch (m_socket.error()) {
    case QAbstractSocket::SocketTimeoutError:
        return SmtpError::cannotConnect(QStringLiteral("таймаут подключения к ") + hostAndPort(m_st));
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
    case QAbstractSocket::TemporaryError:
        return SmtpError::cannotConnect(QStringLiteral("сервер недоступен: ") + m_socket.errorString());
    case QAbstractSocket::SslHandshakeFailedError:
        // Only the first of the refusals is reported; with none listed, the handshake broke for
        // another reason.
        if (const QList<QSslError> refused = m_socket.sslHandshakeErrors(); !refused.isEmpty()) {
            return SmtpError::cannotConnect(QStringLiteral("сертификат сервера не принят: ") +
                                            refusalReason(refused.first()));
        }
        return SmtpError::cannotConnect(QStringLiteral("соединение разорвано"));
    case QAbstractSocket::RemoteHostClosedError:
        return SmtpError::cannotConnect(QStringLiteral("соединение разорвано"));
    default:
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            // Connected, but the TLS handshake did not finish in time.
            return SmtpError::cannotConnect(QStringLiteral("таймаут подключения к ") + hostAndPort(m_st));
        }
        return SmtpError::cannotConnect(QStringLiteral("соединение разорвано"));
    }
}

void Session::record(const SmtpError& error) {
    // A later error is often a consequence of the first, so the first is the one kept.
    if (!m_fail) {
        m_fail = error;
    }
}

bool Session::handshake() {
    if (!m_fail) {
        // The server speaks first; EHLO goes out only after its 220 greeting.
        readUntil({220});
    }
    helo();
    const bool login = !m_st.authUser().isEmpty();
    if (login) {
        authLogin();
    }
    if (m_fail) {
        throw *m_fail;
    }
    return login;
}

void Session::helo() {
    if (m_fail) {
        return;
    }
    const QString name = heloName();
    command(QStringLiteral("EHLO ") + name, {250});
    if (m_fail) {
        // Any EHLO failure is forgotten for the second try; if the connection is gone, HELO
        // records that again. m_ehloHasAuth stays false on this path, so an account with a login
        // ends in authUnsupported.
        m_fail.reset();
        command(QStringLiteral("HELO ") + name, {250});
        return;
    }
    // The texts of all the reply's lines are searched in upper case, so "auth login" counts too.
    m_ehloHasAuth = m_lastResponse.toUpper().contains(QStringLiteral("AUTH"));
}

void Session::authLogin() {
    if (m_fail) {
        return;
    }
    if (!m_ehloHasAuth) {
        record(SmtpError::authUnsupported());
        return;
    }
    // The server asks twice with 334, for the login and then the password, each answered in Base64
    // on its own line: "user" goes out as "dXNlcg==".
    command(QStringLiteral("AUTH LOGIN"), {334});
    transfer(m_st.authUser().toUtf8().toBase64() + kCrlf, m_options.commandTimeoutMs);
    // transfer skips itself after an error but readUntil does not, so without this check a failed
    // write would be followed by a wait for a reply.
    if (!m_fail) {
        readUntil({334});
    }
    transfer(m_st.password.toUtf8().toBase64() + kCrlf, m_options.commandTimeoutMs);
    if (!m_fail) {
        readUntil({235});
    }
}

void Session::command(const QString& line, std::initializer_list<int> accepted) {
    if (m_fail) {
        return;
    }
    transfer(line.toUtf8() + kCrlf, m_options.commandTimeoutMs);
    readUntil(accepted);
}

void Session::sendMessage(const QByteArray& message) {
    transfer(message, m_options.messageTimeoutMs);
    if (!m_fail) {
        readUntil({250});
    }
}

void Session::quit() {
    if (m_fail) {
        return;
    }
    command(QStringLiteral("QUIT"), {221});
    // Only QUIT's own failure can be here, as an earlier one returned above; send still finds that
    // one.
    m_fail.reset();
}

void Session::transfer(const QByteArray& bytes, int timeoutMs) {
    if (m_fail) {
        return;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        record(SmtpError::cannotConnect(QStringLiteral("соединение разорвано")));
        return;
    }
    // One limit for the whole transfer: of 15000 ms, 4000 spent in the first wait leave 11000 for
    // the next.
    const QDeadlineTimer deadline(timeoutMs);
    if (m_socket.write(bytes) != bytes.size()) {
        record(SmtpError::cannotConnect(m_socket.errorString()));
        return;
    }
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            // Connected all along: the server did not take the bytes in time.
            record(deadline.hasExpired() ? SmtpError::sendTimeout(timeoutMs)
                                         : SmtpError::cannotConnect(m_socket.errorString()));
            return;
        }
    }
}

// Returns nothing when time ran out or the stream ended; readUntil tells the two apart. The wait
// is clamped at zero because Qt takes a negative one as unlimited.
std::optional<QByteArray> Session::receiveChunk(const QDeadlineTimer& deadline) {
    // Bytes that came with the end of the stream are still delivered.
    if (m_socket.bytesAvailable() == 0 &&
        !m_socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))) &&
        m_socket.bytesAvailable() == 0) {
        return std::nullopt;
    }
    return m_socket.read(kMaxReceive);
}

// The whole reply, not each wait for its bytes, is bounded in time and size: a server that trickles
// or sends without end is stopped all the same.
void Session::readUntil(std::initializer_list<int> accepted) {
    const QDeadlineTimer deadline(m_options.receiveTimeoutMs);
    ReplyReader reader;
    while (true) {
        // Tried before the socket is read, since the last chunk may have brought this reply as
        // well.
        if (const std::optional<SmtpReply> reply = reader.take(m_rx)) {
            if (std::find(accepted.begin(), accepted.end(), reply->code) == accepted.end()) {
                record(errorForReply(*reply));
            }
            m_lastResponse = reply->text;
            return;
        }
        if (reader.tooLong(m_rx)) {
            m_rx.clear();
            record(SmtpError::replyTooLong());
            return;
        }
        const std::optional<QByteArray> chunk = receiveChunk(deadline);
        if (!chunk) {
            // Silence on an open connection is a missed deadline; anything else is reported as a
            // closed connection.
            record(deadline.hasExpired() && m_socket.state() == QAbstractSocket::ConnectedState
                       ? SmtpError::noReply(m_options.receiveTimeoutMs)
                       : SmtpError::cannotConnect(QStringLiteral("сервер закрыл соединение")));
            return;
        }
        m_rx += *chunk;
    }
}

} // namespace Smtp
