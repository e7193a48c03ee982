#pragma once

// The SMTP password in the desktop's secret service, one entry per data folder. Calls block on a
// local event loop; nothing is ever written in the clear when no secret service answers.

#include <QString>

#include <optional>

namespace CredentialStore {

// The stored password; "" when the entry does not exist; absent when no secret service answered.
std::optional<QString> readPassword(const QString& dataFolder);
// Stores the password (an empty one removes the entry); true once the service confirmed it.
bool writePassword(const QString& dataFolder, const QString& password);

} // namespace CredentialStore
