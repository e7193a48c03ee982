#include "model/CredentialStore.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Зарник");
// A service that hangs must not freeze the program for the D-Bus default of 25 s.
constexpr int kTimeoutMs = 5000;

QString entryKey(const QString& dataFolder) {
    return QStringLiteral("smtp:") + QDir(dataFolder).absolutePath();
}

// Runs the job to its end and hands it to `onFinished`; false when it did not finish in time. The
// job deletes itself, so a late answer after a timeout finds nothing dangling.
bool runJob(QKeychain::Job* job, const QString& dataFolder,
            const std::function<bool(QKeychain::Job&)>& onFinished) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryKey(dataFolder));
    QEventLoop loop;
    std::optional<bool> outcome;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        outcome = onFinished(*done);
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return outcome.value_or(false);
}

bool succeeded(const QKeychain::Job& job, bool missingIsFine) {
    return job.error() == QKeychain::NoError || (missingIsFine && job.error() == QKeychain::EntryNotFound);
}

} // namespace

namespace CredentialStore {

std::optional<QString> readPassword(const QString& dataFolder) {
    std::optional<QString> password;
    runJob(new QKeychain::ReadPasswordJob(kService), dataFolder, [&](QKeychain::Job& job) {
        if (succeeded(job, true)) {
            password = static_cast<QKeychain::ReadPasswordJob&>(job).textData();
        }
        return password.has_value();
    });
    return password;
}

bool writePassword(const QString& dataFolder, const QString& password) {
    if (password.isEmpty()) {
        return runJob(new QKeychain::DeletePasswordJob(kService), dataFolder,
                      [](QKeychain::Job& job) { return succeeded(job, true); });
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(password);
    return runJob(job, dataFolder, [](QKeychain::Job& job) { return succeeded(job, false); });
}

} // namespace CredentialStore
