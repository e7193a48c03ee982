#pragma once

#include <QList>
#include <QSslCertificate>

#include "model/Settings.h"
#include "settings/MailMessage.h"
#include "settings/SmtpError.h"

// How long each step of a dialogue may wait, and what is trusted besides the system's authorities.
struct SmtpOptions {
    int connectTimeoutMs = 20000; // each wait for the connection (TCP, then TLS) while opening
    int receiveTimeoutMs = 20000; // each reply, from the first wait for it to its last line
    int commandTimeoutMs = 15000; // sending one command
    int messageTimeoutMs = 60000; // sending the message
    // Certificate authorities trusted in addition to the system's (a test's own CA).
    QList<QSslCertificate> extraCaCertificates;
};

// The mail client: one blocking SMTP dialogue per call on the calling thread, over TLS from the
// first byte (plain TCP only to this machine), authenticated with AUTH LOGIN.
namespace Smtp {

// Delivers the mail; throws SmtpError.
void send(const EmailSettings& settings, const OutgoingMail& mail, const SmtpOptions& options = {});
// Greets, authenticates and quits; returns whether a login was made (always, for a configured
// account). Throws SmtpError.
bool test(const EmailSettings& settings, const SmtpOptions& options = {});

// Whether the host names this machine by one of the spellings that never leave it.
bool isLoopbackHost(const QString& host);

} // namespace Smtp
