#pragma once

// The SMTP password in the desktop's secret service, one entry per data folder. Calls block on a
// local event loop for at most the time limit; nothing is ever written in the clear when no secret
// service answers.

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace CredentialStore {

// The stored password; "" when the entry does not exist; absent when no secret service answered.
std::optional<QString> readPassword(const QString& dataFolder);

enum class Written { Stored, Refused, NoAnswer };
// Stores the password (an empty one removes the entry). NoAnswer: the service did not answer in
// time; its answer, when it comes later, goes to `lateAnswer` (true: stored) unless `context` has
// gone by then.
Written writePassword(const QString& dataFolder, const QString& password, const QObject* context = nullptr,
                      std::function<void(bool stored)> lateAnswer = {});

// How long a call waits for the service: 5 s, unless a test sets another limit.
void setTimeLimit(int milliseconds);

} // namespace CredentialStore
