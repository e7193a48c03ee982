#include "model/AutoBackup.h"

#include "model/Backup.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace AutoBackup {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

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

} // namespace

QString failureText(const QString& description, const QString& folder) {
    return description + QStringLiteral("\n\nКаталог: ") + folder +
           QStringLiteral("\nПопробуем снова при следующей проверке.");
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

} // namespace AutoBackup
