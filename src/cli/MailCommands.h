#pragma once

#include <QStringList>

namespace MailCommands {

// "--email-test": checks the stored SMTP account with a login, sending nothing.
int emailTest(const QStringList& args, qsizetype index);

} // namespace MailCommands
