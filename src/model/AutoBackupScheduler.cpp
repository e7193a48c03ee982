/*
 * Runs automatic archiving from two timers that both lead to check(), which calls run() when the
 * settings say an archive is due. A run saves the store, archives its folder, prunes old archives
 * and records the time in the settings. A failed run leaves that time alone, so a later check
 * tries again.
 */
#include "model/AutoBackupScheduler.h"

#include "model/AutoBackup.h"
#include "model/Backup.h"
#include "model/Store.h"

#include <QDir>
#include <QMetaMethod>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFirstCheckMs = 20 * 1000;
constexpr int kIntervalMs = 1800 * 1000;

} // namespace

AutoBackupScheduler::AutoBackupScheduler(Store& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {
    m_firstCheck.setSingleShot(true);
    m_firstCheck.setInterval(kFirstCheckMs);
    m_checks.setInterval(kIntervalMs);
    connect(&m_firstCheck, &QTimer::timeout, this, [this] { check(); });
    connect(&m_checks, &QTimer::timeout, this, [this] { check(); });
}

void AutoBackupScheduler::start() {
    // A repeated start() must not set off the first check again.
    if (m_checks.isActive()) {
        return;
    }
    m_firstCheck.start();
    m_checks.start();
}

std::optional<QString> AutoBackupScheduler::check(const QDateTime& now) {
    // With everyDays at 2, an archive is due once 172800 s have passed since lastRun; with no
    // lastRun, at once.
    if (!AutoBackup::isDue(m_store.data().settings.autoBackup, now)) {
        return std::nullopt;
    }
    return run();
}

std::optional<QString> AutoBackupScheduler::run() {
    if (m_running) {
        return std::nullopt;
    }
    // Stays set while failed() is handled, so a timer firing under an open alert cannot start a
    // second run; each return resets it.
    const QScopedValueRollback running(m_running, true);
    AutoBackupSettings settings = m_store.data().settings.autoBackup;
    const QString folder = Backup::resolvedFolder(settings.folder);
    if (!QDir().mkpath(folder)) {
        reportFailure(QStringLiteral("Не удалось создать каталог «%1».").arg(folder), folder);
        return std::nullopt;
    }
    // The archive is made from the files on disk, so pending changes must be there first.
    m_store.writeNow();
    Result<QString, Backup::BackupError> archive =
        Backup::makeArchive(m_store.folder(), folder, Backup::kAutoPrefix);
    if (!archive) {
        reportFailure(archive.error().description(), folder);
        return std::nullopt;
    }
    // Reached only once the new archive exists, so a failed run deletes nothing; a keep of 0
    // counts as 1.
    AutoBackup::prune(folder, std::max<qint64>(1, settings.keep));
    settings.lastRun = QDateTime::currentDateTimeUtc();
    m_store.change([&settings](AppData& data) { data.settings.autoBackup = settings; });
    return archive.value();
}

void AutoBackupScheduler::reportFailure(const QString& description, const QString& folder) {
    const QString text = AutoBackup::failureText(description, folder);
    if (isSignalConnected(QMetaMethod::fromSignal(&AutoBackupScheduler::failed))) {
        Q_EMIT failed(AutoBackup::kFailureTitle, text);
        return;
    }
    const QByteArray line =
        (AutoBackup::kFailureTitle + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
