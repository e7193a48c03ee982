#pragma once

#include <initializer_list>
#include <optional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QString>

#include "model/Settings.h"
#include "settings/Smtp.h"
#include "settings/SmtpError.h"
#include "settings/SmtpReply.h"

namespace Smtp {

// One SMTP dialogue over one connection, made for a single send or test. The first error is kept
// and every later command is skipped, so callers run the steps in order and check fail() once.
class Session {
public:
    // Opens the connection and waits until it is ready (TLS established); throws SmtpError.
    Session(const EmailSettings& st, const SmtpOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Greeting, EHLO (HELO as a fall-back) and AUTH LOGIN; returns whether a login was made.
    bool handshake();
    // Sends the line with CRLF and reads its reply, unless an error is already recorded.
    void command(const QString& line, std::initializer_list<int> accepted);
    // The message after DATA, then its reply.
    void sendMessage(const QByteArray& message);
    // QUIT; its failure is forgotten, as the work is already done.
    void quit();

    const std::optional<SmtpError>& fail() const { return m_fail; }

private:
    void open();
    void record(const SmtpError& error);
    void transfer(const QByteArray& bytes, int timeoutMs);
    void readUntil(std::initializer_list<int> accepted);
    std::optional<QByteArray> receiveChunk(const QDeadlineTimer& deadline);
    SmtpError openingError() const;
    void helo();
    void authLogin();

    EmailSettings m_st;
    SmtpOptions m_options;
    QSslSocket m_socket;
    QByteArray m_rx;
    bool m_ehloHasAuth = false;
    std::optional<SmtpError> m_fail;
    QString m_lastResponse;
};

} // namespace Smtp
