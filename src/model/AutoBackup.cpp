#include "model/AutoBackup.h"

#include "model/Backup.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace AutoBackup {

namespace {

constexpr int kFirstCheckMs = 20 * 1000;
constexpr int kIntervalMs = 1800 * 1000;
constexpr qint64 kSecondsPerDay = 86400;

bool running = false;
QTimer* timer = nullptr;

FailureHandler& failureHandler() {
    static FailureHandler handler;
    return handler;
}

void reportFailure(const QString& description, const QString& folder) {
    const QString text = failureText(description, folder);
    if (failureHandler()) {
        failureHandler()(kFailureTitle, text);
        return;
    }
    const QByteArray line = (kFailureTitle + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

bool isAutomaticArchive(const QFileInfo& info) {
    return info.fileName().startsWith(Backup::kAutoPrefix + QLatin1Char('-')) &&
           info.suffix() == QStringLiteral("zip");
}

// Automatic archives of the folder; none when it cannot be listed.
QFileInfoList automaticArchives(const QString& folder) {
    QFileInfoList archives;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        return archives;
    }
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (isAutomaticArchive(info)) {
            archives.append(info);
        }
    }
    return archives;
}

// Unreadable dates sort as the most distant past.
QDateTime modificationDate(const QFileInfo& info) {
    const QDateTime date = info.lastModified();
    return date.isValid() ? date : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
}

// The absolute path with symbolic links resolved as far as the path exists; the part that does not
// exist yet is appended as written.
QString canonicalPath(const QString& path) {
    QString existing = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing) {
            return QDir::cleanPath(existing + rest);
        }
        rest = QLatin1Char('/') + info.fileName() + rest;
        existing = parent;
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

struct RunGuard {
    RunGuard() { running = true; }
    ~RunGuard() { running = false; }
};

} // namespace

void setFailureHandler(FailureHandler handler) {
    failureHandler() = std::move(handler);
}

QString failureText(const QString& description, const QString& folder) {
    return description + QStringLiteral("\n\nКаталог: ") + folder +
           QStringLiteral("\nПопробуем снова при следующей проверке.");
}

void start() {
    if (timer) {
        return;
    }
    QTimer::singleShot(kFirstCheckMs, QCoreApplication::instance(), [] { check(); });
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kIntervalMs);
    QObject::connect(timer, &QTimer::timeout, QCoreApplication::instance(), [] { check(); });
    timer->start();
}

bool isDue(const AutoBackupSettings& settings, const QDateTime& now) {
    if (!settings.enabled) {
        return false;
    }
    if (!settings.lastRun) {
        return true;
    }
    const qint64 elapsed = settings.lastRun->secsTo(now);
    return elapsed >= std::max<qint64>(1, settings.everyDays) * kSecondsPerDay;
}

std::optional<QString> check(Store& store, const QDateTime& now) {
    if (!isDue(store.data().settings.autoBackup, now)) {
        return std::nullopt;
    }
    return run(store);
}

std::optional<QString> check() {
    Store* store = Store::shared();
    return store ? check(*store) : std::nullopt;
}

std::optional<QString> run(Store& store) {
    if (running) {
        return std::nullopt;
    }
    const RunGuard guard;
    AutoBackupSettings settings = store.data().settings.autoBackup;
    const QString folder = Backup::resolvedFolder(settings.folder);
    if (!QDir().mkpath(folder)) {
        reportFailure(QStringLiteral("Не удалось создать каталог «%1».").arg(folder), folder);
        return std::nullopt;
    }
    store.writeNow();
    Result<QString, Backup::BackupError> archive =
        Backup::makeArchive(store.folder(), folder, Backup::kAutoPrefix);
    if (!archive) {
        reportFailure(archive.error().description(), folder);
        return std::nullopt;
    }
    prune(folder, std::max<qint64>(1, settings.keep));
    settings.lastRun = QDateTime::currentDateTimeUtc();
    store.change([&settings](AppData& data) { data.settings.autoBackup = settings; });
    return archive.value();
}

std::optional<QString> run() {
    Store* store = Store::shared();
    return store ? run(*store) : std::nullopt;
}

void prune(const QString& folder, qint64 keep) {
    QFileInfoList archives = automaticArchives(folder);
    std::stable_sort(archives.begin(), archives.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return modificationDate(a) > modificationDate(b);
    });
    for (qsizetype i = keep; i < archives.size(); ++i) {
        QFile::remove(archives[i].absoluteFilePath());
    }
}

int countInFolder(const QString& folder) {
    return int(automaticArchives(Backup::resolvedFolder(folder)).size());
}

bool isInsideDataDir(const QString& path, const QString& dataDir) {
    // By resolved paths: a link to the data folder, or a data folder reached through a link, is
    // still the data folder.
    const QString standardized = canonicalPath(path);
    const QString data = canonicalPath(dataDir);
    return standardized == data || standardized.startsWith(data + QLatin1Char('/'));
}

bool isInsideDataDir(const QString& path) {
    return isInsideDataDir(path, Store::supportDir());
}

} // namespace AutoBackup
