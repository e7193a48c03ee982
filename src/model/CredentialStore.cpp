#include "model/CredentialStore.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Зарник");
// A service that hangs must not freeze the program for the D-Bus default of 25 s.
constexpr int kDefaultTimeLimitMs = 5000;
int timeLimitMs = kDefaultTimeLimitMs;

QString entryKey(const QString& dataFolder) {
    return QStringLiteral("smtp:") + QDir(dataFolder).absolutePath();
}

using Judge = std::function<bool(QKeychain::Job&)>;

// Runs the job for at most the time limit and tells what `judge` made of its answer; absent when
// it did not answer in time. A later answer goes to `late` while `context` lives. The job deletes
// itself, so a late answer after a timeout finds nothing dangling.
std::optional<bool> runJob(QKeychain::Job* job, const QString& dataFolder, const Judge& judge,
                           const QObject* context = nullptr, std::function<void(bool)> late = {}) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryKey(dataFolder));
    QEventLoop loop;
    std::optional<bool> outcome;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        outcome = judge(*done);
        loop.quit();
    });
    const auto gaveUp = std::make_shared<bool>(false);
    if (context && late) {
        QObject::connect(job, &QKeychain::Job::finished, context,
                         [gaveUp, judge, late](QKeychain::Job* done) {
                             if (*gaveUp) {
                                 late(judge(*done));
                             }
                         });
    }
    QTimer::singleShot(timeLimitMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    *gaveUp = !outcome.has_value();
    return outcome;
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

Written writePassword(const QString& dataFolder, const QString& password, const QObject* context,
                      std::function<void(bool stored)> lateAnswer) {
    std::optional<bool> stored;
    if (password.isEmpty()) {
        stored = runJob(
            new QKeychain::DeletePasswordJob(kService), dataFolder,
            [](QKeychain::Job& job) { return succeeded(job, true); }, context, std::move(lateAnswer));
    } else {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setTextData(password);
        stored = runJob(
            job, dataFolder, [](QKeychain::Job& job) { return succeeded(job, false); }, context,
            std::move(lateAnswer));
    }
    if (!stored) {
        return Written::NoAnswer;
    }
    return *stored ? Written::Stored : Written::Refused;
}

void setTimeLimit(int milliseconds) {
    timeLimitMs = milliseconds;
}

} // namespace CredentialStore
