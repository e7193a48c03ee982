#include "model/Backup.h"

#include "model/DataFolderLock.h"
#include "model/PropertyList.h"
#include "model/RecordCoding.h"
#include "model/Store.h"
#include "model/SystemReason.h"
#include "model/UserDefaults.h"
#include "model/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>

namespace Backup {

namespace {

const QString kDataFile = QStringLiteral("data.json");
const QString kDefaultsFile = QStringLiteral("defaults.plist");
const QString kCorruptPrefix = QStringLiteral("data-corrupt-");
// The folders a restore works in, inside the data folder and so on its file system: the archive
// unpacked, and the items it replaces until the new ones are in place.
const QString kRestorePrefix = QStringLiteral(".zarnik-restore-");

// Items a restore leaves in the data folder: copies of unreadable data files, backups, archives, the
// lock of the process that holds the folder, and the folders of a restore.
bool isKeptOnRestore(const QString& name) {
    return name.startsWith(kCorruptPrefix) || name.contains(QStringLiteral(".bak")) ||
           name.endsWith(QStringLiteral(".zip")) || DataFolderLock::isLockItem(name) ||
           name.startsWith(kRestorePrefix);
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

QString uniqueName(const QString& prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString temporaryFolder(const QString& prefix) {
    return QDir(QDir::tempPath()).filePath(uniqueName(prefix));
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

// Renames within one file system, each of which can be taken back.
class Renames {
public:
    Result<Ok, BackupError> move(const QString& from, const QString& to) {
        errno = 0;
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            return BackupError::fileSystem(QStringLiteral("Не удалось переместить «%1» в «%2»: %3")
                                               .arg(from, to, SystemReason::text(errno)));
        }
        m_done.append({from, to});
        return Ok{};
    }
    // Puts every item back where it was, the last moved first; false when one could not go back.
    bool undo() {
        bool whole = true;
        for (auto it = m_done.crbegin(); it != m_done.crend(); ++it) {
            whole = ::rename(QFile::encodeName(it->second).constData(),
                             QFile::encodeName(it->first).constData()) == 0 &&
                    whole;
        }
        m_done.clear();
        return whole;
    }

private:
    QList<QPair<QString, QString>> m_done; // from, to
};

bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Moves the data folder's items aside, then the unpacked ones in. An item of the folder that a restore
// keeps goes aside only where the archive has one of its name.
Result<Ok, BackupError> swapIn(const QString& unpacked, const QString& dataDir, const QString& aside,
                               Renames& renames) {
    Result<QStringList, BackupError> present = listItems(dataDir);
    if (!present) {
        return present.error();
    }
    for (const QString& name : present.value()) {
        if (!isKeptOnRestore(name)) {
            Result<Ok, BackupError> moved =
                renames.move(QDir(dataDir).filePath(name), QDir(aside).filePath(name));
            if (!moved) {
                return moved;
            }
        }
    }
    Result<QStringList, BackupError> incoming = listItems(unpacked);
    if (!incoming) {
        return incoming.error();
    }
    for (const QString& name : incoming.value()) {
        // The preferences are not part of the folder; an archive's lock file would stand in for the
        // lock of the process restoring it.
        if (name == kDefaultsFile || DataFolderLock::isLockItem(name)) {
            continue;
        }
        const QString target = QDir(dataDir).filePath(name);
        Result<Ok, BackupError> moved = Ok{};
        if (exists(target)) {
            moved = renames.move(target, QDir(aside).filePath(name));
        }
        if (moved) {
            moved = renames.move(QDir(unpacked).filePath(name), target);
        }
        if (!moved) {
            return moved;
        }
    }
    return Ok{};
}

BackupError leftUnchanged(BackupError error) {
    error.detail += QStringLiteral("; папка данных не изменена");
    return error;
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

namespace {

// Unpacks the archive into the new folder `folder` and proves that its "data.json" reads as a data
// file; on failure the folder is gone.
Result<Ok, BackupError> extractInto(const QString& archive, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(folder));
    }
    auto fail = [&folder](const BackupError& error) {
        QDir(folder).removeRecursively();
        return Result<Ok, BackupError>(error);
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
    return Ok{};
}

} // namespace

Result<QString, BackupError> validateAndExtract(const QString& archive) {
    const QString folder = temporaryFolder(QStringLiteral("zarnik-restore-"));
    Result<Ok, BackupError> extracted = extractInto(archive, folder);
    if (!extracted) {
        return extracted.error();
    }
    return folder;
}

Result<QString, BackupError> restore(const QString& archive, Store& store) {
    const QString dataDir = store.folder();
    // Unpacked on the data folder's own disk: the room is checked there, and the swap is renames.
    const QString unpacked = QDir(dataDir).filePath(uniqueName(kRestorePrefix));
    Result<Ok, BackupError> step = extractInto(archive, unpacked);
    if (!step) {
        return leftUnchanged(step.error());
    }
    const FolderRemover removeUnpacked{unpacked};
    // The safety archive holds the last save, and no save of the old data lands after the restore.
    store.waitForSaves();
    Result<QString, BackupError> safety =
        createSafetyArchive(dataDir, resolvedFolder(store.data().settings.autoBackup.folder));
    if (!safety) {
        return leftUnchanged(safety.error());
    }
    const QString aside = QDir(dataDir).filePath(uniqueName(kRestorePrefix));
    if (!QDir().mkdir(aside)) {
        return leftUnchanged(
            BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(aside)));
    }
    Renames renames;
    step = swapIn(unpacked, dataDir, aside, renames);
    const BackupError unloaded =
        BackupError::badArchive(QStringLiteral("восстановленный data.json не загрузился"));
    bool hadPasswordKey = false;
    Result<AppData, BackupError> data = step ? readDataFile(dataDir, unloaded, unloaded, &hadPasswordKey)
                                             : Result<AppData, BackupError>(step.error());
    if (!data) {
        if (!renames.undo()) {
            BackupError error = data.error();
            error.detail += QStringLiteral("; прежние файлы папки данных лежат в «%1»").arg(aside);
            return error;
        }
        QDir(aside).removeRecursively();
        return leftUnchanged(data.error());
    }
    QDir(aside).removeRecursively();
    restoreDefaults(QDir(unpacked).filePath(kDefaultsFile));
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
