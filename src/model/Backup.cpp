#include "model/Backup.h"

#include "model/DataFolderLock.h"
#include "model/PropertyList.h"
#include "model/RecordCoding.h"
#include "model/Store.h"
#include "model/UserDefaults.h"
#include "model/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace Backup {

namespace {

const QString kDataFile = QStringLiteral("data.json");
const QString kDefaultsFile = QStringLiteral("defaults.plist");
const QString kCorruptPrefix = QStringLiteral("data-corrupt-");

// Items a restore leaves in the data folder: copies of unreadable data files, backups, archives, and
// the lock of the process that holds the folder.
bool isKeptOnRestore(const QString& name) {
    return name.startsWith(kCorruptPrefix) || name.contains(QStringLiteral(".bak")) ||
           name.endsWith(QStringLiteral(".zip")) || DataFolderLock::isLockItem(name);
}

bool isExcludedFromArchive(const QString& name) {
    return name == kDefaultsFile || isKeptOnRestore(name);
}

Result<QStringList, BackupError> listItems(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        return BackupError::fileSystem(QStringLiteral("Не удалось прочитать каталог «%1».").arg(folder));
    }
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

BackupError fromZip(const ZipArchive::Error& error) {
    return error.kind == ZipArchive::Error::Kind::Tool ? BackupError::tool(error.message)
                                                       : BackupError::badArchive(error.message);
}

quint64 entryLimit(const QString& name) {
    if (name == kDataFile) {
        return kMaxDataFileSize;
    }
    return name == kDefaultsFile ? kMaxDefaultsSize : kMaxEntrySize;
}

Result<Ok, BackupError> zipContents(const QString& folder, const QString& archivePath) {
    Result<QStringList, BackupError> listed = listItems(folder);
    if (!listed) {
        return listed.error();
    }
    QStringList items;
    for (const QString& name : listed.value()) {
        if (!isExcludedFromArchive(name)) {
            items.append(name);
        }
    }
    QList<ZipArchive::MemoryFile> extras;
    if (std::optional<QByteArray> snapshot = defaultsSnapshot()) {
        extras.append({kDefaultsFile, *snapshot});
    }
    Result<Ok, ZipArchive::Error> packed = ZipArchive::pack(folder, items, extras, archivePath);
    if (!packed) {
        return fromZip(packed.error());
    }
    return Ok{};
}

QString temporaryFolder(const QString& prefix) {
    return QDir(QDir::tempPath())
        .filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

Result<AppData, BackupError> readDataFile(const QString& folder, const BackupError& unreadable,
                                          const BackupError& undecodable, bool* hadPasswordKey = nullptr) {
    QFile file(QDir(folder).filePath(kDataFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return unreadable;
    }
    try {
        return decodeAppData(file.readAll(), hadPasswordKey);
    } catch (const DecodeError&) {
        return undecodable;
    }
}

// Removes a file, a link (never what it points to) or a folder with its content.
bool removeItem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        return QDir(path).removeRecursively();
    }
    return QFile::remove(path);
}

Result<Ok, BackupError> copyItem(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (!info.isDir()) {
        if (!QFile::copy(source, target)) {
            return BackupError::fileSystem(
                QStringLiteral("Не удалось скопировать «%1» в «%2».").arg(source, target));
        }
        return Ok{};
    }
    if (!QDir().mkpath(target)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(target));
    }
    const QStringList children = QDir(source).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& child : children) {
        Result<Ok, BackupError> copied =
            copyItem(source + QLatin1Char('/') + child, target + QLatin1Char('/') + child);
        if (!copied) {
            return copied;
        }
    }
    return Ok{};
}

// A rename where both folders share a file system; a copy otherwise.
Result<Ok, BackupError> moveItem(const QString& source, const QString& target) {
    return QDir().rename(source, target) ? Result<Ok, BackupError>(Ok{}) : copyItem(source, target);
}

// The safety archive survives reboots and later restores: a persistent folder, a name no earlier
// archive holds, and a mode that keeps it private from the moment it exists.
Result<QString, BackupError> createSafetyArchive(const QString& dataDir, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(folder));
    }
    const QString stem =
        QFileInfo(archiveName(kSafetyPrefix, QDateTime::currentDateTime())).completeBaseName();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString path;
    for (int n = 1;; ++n) {
        path = QDir(folder).filePath(n == 1 ? stem + QStringLiteral(".zip")
                                            : QStringLiteral("%1-%2.zip").arg(stem).arg(n));
        QFile placeholder(path);
        if (placeholder.open(QIODevice::NewOnly | QIODevice::WriteOnly, ownerOnly)) {
            break;
        }
        if (!placeholder.exists() || n >= 1000) {
            return BackupError::fileSystem(
                QStringLiteral("Не удалось создать файл «%1»: %2").arg(path, placeholder.errorString()));
        }
    }
    Result<Ok, BackupError> zipped = zipContents(dataDir, path);
    if (!zipped) {
        QFile::remove(path);
        return zipped.error();
    }
    QFile::setPermissions(path, ownerOnly);
    return path;
}

Result<Ok, BackupError> clearDataFolder(const QString& dataDir) {
    Result<QStringList, BackupError> listed = listItems(dataDir);
    if (!listed) {
        return listed.error();
    }
    for (const QString& name : listed.value()) {
        const QString path = QDir(dataDir).filePath(name);
        if (!isKeptOnRestore(name) && !removeItem(path)) {
            return BackupError::fileSystem(QStringLiteral("Не удалось удалить «%1».").arg(path));
        }
    }
    return Ok{};
}

// A snapshot that cannot be read leaves the preferences as they are.
void restoreDefaults(const QString& plistPath) {
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const std::optional<QVariant> root = PropertyList::read(file.readAll());
    if (root && root->metaType().id() == QMetaType::QVariantMap) {
        UserDefaults::replaceAll(root->toMap());
    }
}

Result<Ok, BackupError> moveArchiveItems(const QString& extracted, const QString& dataDir) {
    Result<QStringList, BackupError> listed = listItems(extracted);
    if (!listed) {
        return listed.error();
    }
    for (const QString& name : listed.value()) {
        const QString source = QDir(extracted).filePath(name);
        if (name == kDefaultsFile) {
            restoreDefaults(source);
            continue;
        }
        // An archive's lock file would stand in for the lock of the process restoring it.
        if (DataFolderLock::isLockItem(name)) {
            continue;
        }
        const QString target = QDir(dataDir).filePath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            removeItem(target);
        }
        Result<Ok, BackupError> moved = moveItem(source, target);
        if (!moved) {
            return moved;
        }
    }
    return Ok{};
}

struct FolderRemover {
    QString path;
    ~FolderRemover() { QDir(path).removeRecursively(); }
};

} // namespace

QString BackupError::description() const {
    switch (kind) {
    case Kind::BadArchive:
        return QStringLiteral("Файл не является архивом Зарника: ") + detail + QStringLiteral(".");
    case Kind::NoData:
        return QStringLiteral("В каталоге данных нет data.json — архивировать нечего.");
    case Kind::Tool:
    case Kind::FileSystem:
        return detail;
    }
    return detail;
}

QString resolvedFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
            .filePath(QStringLiteral("Архивы Зарник"));
    }
    QString path = folder;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
        path.replace(0, 1, QDir::homePath());
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString archiveName(const QString& prefix, const QDateTime& when) {
    return prefix + QLatin1Char('-') + when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".zip");
}

Result<QString, BackupError> makeArchive(const QString& dataDir, const QString& folder,
                                         const QString& prefix) {
    if (!QFileInfo::exists(QDir(dataDir).filePath(kDataFile))) {
        return BackupError::noData();
    }
    const QString path = QDir(folder).filePath(archiveName(prefix, QDateTime::currentDateTime()));
    Result<Ok, BackupError> zipped = zipContents(dataDir, path);
    if (!zipped) {
        return zipped.error();
    }
    return path;
}

Result<QString, BackupError> validateAndExtract(const QString& archive) {
    const QString folder = temporaryFolder(QStringLiteral("zarnik-restore-"));
    if (!QDir().mkpath(folder)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(folder));
    }
    auto fail = [&folder](const BackupError& error) {
        QDir(folder).removeRecursively();
        return Result<QString, BackupError>(error);
    };
    Result<Ok, ZipArchive::Error> unpacked = ZipArchive::unpack(archive, folder, entryLimit);
    if (!unpacked) {
        return fail(fromZip(unpacked.error()));
    }
    Result<AppData, BackupError> data =
        readDataFile(folder, BackupError::badArchive(QStringLiteral("не найден data.json")),
                     BackupError::badArchive(QStringLiteral("data.json не разбирается")));
    if (!data) {
        return fail(data.error());
    }
    return folder;
}

Result<QString, BackupError> restore(const QString& archive, Store& store) {
    Result<QString, BackupError> extracted = validateAndExtract(archive);
    if (!extracted) {
        return extracted;
    }
    const FolderRemover remover{extracted.value()};
    // The safety archive holds the last save, and no save of the old data lands after the restore.
    store.waitForSaves();
    const QString dataDir = store.folder();
    Result<QString, BackupError> safety =
        createSafetyArchive(dataDir, resolvedFolder(store.data().settings.autoBackup.folder));
    if (!safety) {
        return safety;
    }
    Result<Ok, BackupError> step = clearDataFolder(dataDir);
    if (step) {
        step = moveArchiveItems(extracted.value(), dataDir);
    }
    if (!step) {
        return step.error();
    }
    const BackupError unloaded =
        BackupError::badArchive(QStringLiteral("восстановленный data.json не загрузился"));
    bool hadPasswordKey = false;
    Result<AppData, BackupError> data = readDataFile(dataDir, unloaded, unloaded, &hadPasswordKey);
    if (!data) {
        return data.error();
    }
    store.replaceData(std::move(data).value(), hadPasswordKey);
    store.migratePaymentRecords();
    return safety;
}

std::optional<QByteArray> defaultsSnapshot() {
    const QVariantMap values = UserDefaults::allValues();
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return PropertyList::write(values);
}

} // namespace Backup
