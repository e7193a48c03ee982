#pragma once

#include <QString>

// A failure of the mail client, with the Russian text shown to the user as it stands.
class SmtpError {
public:
    enum class Kind {
        CannotConnect,
        Unexpected,
        AuthFailed,
        Rejected,
        NotConfigured,
        TlsRequired,
        AuthUnsupported,
        InvalidAddress,
        ReplyTooLong,
        NoReply,
        SendTimeout
    };

    static SmtpError cannotConnect(const QString& reason) { return {Kind::CannotConnect, 0, reason}; }
    static SmtpError unexpected(int code, const QString& text) { return {Kind::Unexpected, code, text}; }
    static SmtpError authFailed(const QString& text) { return {Kind::AuthFailed, 0, text}; }
    static SmtpError rejected(const QString& text) { return {Kind::Rejected, 0, text}; }
    static SmtpError notConfigured() { return {Kind::NotConfigured, 0, {}}; }
    static SmtpError tlsRequired() { return {Kind::TlsRequired, 0, {}}; }
    static SmtpError authUnsupported() { return {Kind::AuthUnsupported, 0, {}}; }
    // An address that would break the SMTP commands or the header it goes into.
    static SmtpError invalidAddress(const QString& address) { return {Kind::InvalidAddress, 0, address}; }
    // A connected server whose reply passes the size limits, does not end within its time, or that
    // does not take a command or the message within its time; `ms` is that time.
    static SmtpError replyTooLong() { return {Kind::ReplyTooLong, 0, {}}; }
    static SmtpError noReply(int ms) { return {Kind::NoReply, ms, {}}; }
    static SmtpError sendTimeout(int ms) { return {Kind::SendTimeout, ms, {}}; }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    // The reason, reply text or address the error carries.
    const QString& text() const { return m_text; }
    QString description() const;

    bool operator==(const SmtpError&) const = default;

private:
    SmtpError(Kind kind, int code, QString text)
        : m_kind(kind)
        , m_code(code)
        , m_text(std::move(text)) {}

    Kind m_kind;
    int m_code;
    QString m_text;
};
