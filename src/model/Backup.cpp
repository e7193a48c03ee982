#include "model/Backup.h"

#include "model/DataFolderLock.h"
#include "model/DurableFile.h"
#include "model/FileIdentity.h"
#include "model/FileSystem.h"
#include "model/PropertyList.h"
#include "model/RecordCoding.h"
#include "model/Store.h"
#include "model/SystemReason.h"
#include "model/UserDefaults.h"
#include "model/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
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
// The renames of a swap under way, written before the first of them and removed once the restored
// data file has loaded: while it is there, the folder is put back as it was.
const QString kJournal = kRestorePrefix + QStringLiteral("journal");
// The window's own data kept beside a data file it had not read.
const QString kUnsavedPrefix = QStringLiteral("data-unsaved-");

bool isRestoreItem(const QString& name) {
    return name.startsWith(kRestorePrefix);
}

// Items that are never archived: copies of unreadable data files, backups, archives, the lock of the
// process that holds the folder, and the folders of a restore.
bool isExcludedFromArchive(const QString& name) {
    return name == kDefaultsFile || name.startsWith(kCorruptPrefix) ||
           name.contains(QStringLiteral(".bak")) || name.endsWith(QStringLiteral(".zip")) ||
           DataFolderLock::isLockItem(name) || isRestoreItem(name);
}

// Items a restore leaves in the data folder: those never archived, and the records a window kept
// aside, which the restored data file does not hold.
bool isKeptOnRestore(const QString& name) {
    return name != kDefaultsFile && (isExcludedFromArchive(name) || name.startsWith(kUnsavedPrefix));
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

QByteArray encoded(const QString& folder, const QString& name) {
    return QFile::encodeName(QDir(folder).filePath(name));
}

// One rename of a swap, by names relative to the data folder.
struct Rename {
    QString from;
    QString to;
};

QByteArray journalText(const QList<Rename>& renames) {
    QJsonArray steps;
    for (const Rename& rename : renames) {
        steps.append(QJsonArray{rename.from, rename.to});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("renames"), steps}}).toJson(QJsonDocument::Compact);
}

// The renames a journal holds; absent when it cannot be read.
std::optional<QList<Rename>> readJournal(const QString& dataDir) {
    QFile file(QDir(dataDir).filePath(kJournal));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject() || !document.object().value(QStringLiteral("renames")).isArray()) {
        return std::nullopt;
    }
    QList<Rename> renames;
    for (const QJsonValue& step : document.object().value(QStringLiteral("renames")).toArray()) {
        const QJsonArray pair = step.toArray();
        const QString from = pair.at(0).toString();
        const QString to = pair.at(1).toString();
        // Only names inside the data folder, as a restore writes them.
        const auto inside = [](const QString& name) {
            return !name.isEmpty() && !QDir::isAbsolutePath(name) &&
                   !QDir::cleanPath(name).startsWith(QStringLiteral("..")) && QDir::cleanPath(name) == name;
        };
        if (pair.size() != 2 || !inside(from) || !inside(to)) {
            return std::nullopt;
        }
        renames.append({from, to});
    }
    return renames;
}

// Puts back, the last first, every rename of the list that took place: its item is where it went and
// nothing is where it came from. The first rename that cannot go back is told.
std::optional<QString> undoRenames(const QString& dataDir, const QList<Rename>& renames) {
    const QDir folder(dataDir);
    for (auto it = renames.crbegin(); it != renames.crend(); ++it) {
        if (!existsOrLinks(folder.filePath(it->to)) || existsOrLinks(folder.filePath(it->from))) {
            continue;
        }
        errno = 0;
        if (FileSystem::current().rename(encoded(dataDir, it->to), encoded(dataDir, it->from)) != 0) {
            return QStringLiteral("не удалось вернуть «%1» на место: %2")
                .arg(folder.filePath(it->from), SystemReason::text(errno));
        }
    }
    FileSystem::syncFolder(dataDir);
    return std::nullopt;
}

// Removes what restores left in the data folder apart from the journal; false when something stayed.
bool removeRestoreItems(const QString& dataDir, bool* found = nullptr) {
    bool whole = true;
    const QStringList names =
        QDir(dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (isRestoreItem(name) && name != kJournal) {
            if (found) {
                *found = true;
            }
            whole = FileSystem::removeTree(QDir(dataDir).filePath(name)) && whole;
        }
    }
    return whole;
}

// The swap's renames: the data folder's items aside, then the unpacked ones in. An item of the folder
// that a restore keeps goes aside only where the archive has one of its name.
Result<QList<Rename>, BackupError> planSwap(const QString& unpacked, const QString& dataDir,
                                            const QString& aside) {
    Result<QStringList, BackupError> present = listItems(dataDir);
    if (!present) {
        return present.error();
    }
    const QString asideName = QFileInfo(aside).fileName();
    const QString unpackedName = QFileInfo(unpacked).fileName();
    QList<Rename> renames;
    for (const QString& name : present.value()) {
        if (!isKeptOnRestore(name)) {
            renames.append({name, asideName + QLatin1Char('/') + name});
        }
    }
    Result<QStringList, BackupError> incoming = listItems(unpacked);
    if (!incoming) {
        return incoming.error();
    }
    for (const QString& name : incoming.value()) {
        // The preferences are not part of the folder; an archive's lock file would stand in for the
        // lock of the process restoring it, and its restore items for this restore's.
        if (name == kDefaultsFile || DataFolderLock::isLockItem(name) || isRestoreItem(name)) {
            continue;
        }
        if (isKeptOnRestore(name) && existsOrLinks(QDir(dataDir).filePath(name))) {
            renames.append({name, asideName + QLatin1Char('/') + name});
        }
        renames.append({unpackedName + QLatin1Char('/') + name, name});
    }
    return renames;
}

// Makes the renames in order, up to the first that fails.
Result<Ok, BackupError> runSwap(const QString& dataDir, const QList<Rename>& renames) {
    for (const Rename& rename : renames) {
        errno = 0;
        if (FileSystem::current().rename(encoded(dataDir, rename.from), encoded(dataDir, rename.to)) != 0) {
            return BackupError::fileSystem(QStringLiteral("Не удалось переместить «%1» в «%2»: %3")
                                               .arg(QDir(dataDir).filePath(rename.from),
                                                    QDir(dataDir).filePath(rename.to),
                                                    SystemReason::text(errno)));
        }
    }
    FileSystem::syncFolder(dataDir);
    return Ok{};
}

BackupError leftUnchanged(BackupError error) {
    error.detail += QStringLiteral("; папка данных не изменена");
    return error;
}

struct FolderRemover {
    QString path;
    bool keep = false;
    ~FolderRemover() {
        if (!keep) {
            FileSystem::removeTree(path);
        }
    }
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

Result<std::optional<QString>, BackupError> finishInterruptedRestore(const QString& dataDir) {
    const QString journal = QDir(dataDir).filePath(kJournal);
    bool leftovers = false;
    if (!existsOrLinks(journal)) {
        if (!removeRestoreItems(dataDir, &leftovers)) {
            return BackupError::fileSystem(
                QStringLiteral(
                    "Не удалось удалить временные папки прерванного восстановления из архива в «%1»")
                    .arg(dataDir));
        }
        return leftovers ? std::optional<QString>(QStringLiteral(
                               "Восстановление из архива было прервано до замены файлов: папка данных не "
                               "изменена, его временные файлы удалены."))
                         : std::nullopt;
    }
    const std::optional<QList<Rename>> renames = readJournal(dataDir);
    if (!renames) {
        return BackupError::fileSystem(
            QStringLiteral("Восстановление из архива было прервано, а его журнал «%1» не читается; прежние "
                           "файлы папки данных лежат в её скрытых папках «%2…»")
                .arg(journal, kRestorePrefix));
    }
    if (const std::optional<QString> stuck = undoRenames(dataDir, *renames)) {
        return BackupError::fileSystem(
            QStringLiteral("Восстановление из архива было прервано на середине, и прежние файлы папки данных "
                           "не удалось вернуть: %1; они лежат в её скрытых папках «%2…»")
                .arg(*stuck, kRestorePrefix));
    }
    errno = 0;
    if (FileSystem::current().unlink(QFile::encodeName(journal)) != 0 && errno != ENOENT) {
        return BackupError::fileSystem(
            QStringLiteral("Не удалось удалить «%1»: %2").arg(journal, SystemReason::text(errno)));
    }
    FileSystem::syncFolder(dataDir);
    // What is left is what the swap had not moved yet, and the archive's items taken back out.
    removeRestoreItems(dataDir);
    return std::optional<QString>(QStringLiteral(
        "Восстановление из архива было прервано на середине; прежние файлы папки данных возвращены на "
        "место, восстановленные удалены."));
}

bool hasInterruptedRestore(const QString& dataDir) {
    const QStringList names =
        QDir(dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(), isRestoreItem);
}

Result<QString, BackupError> makeArchive(const QString& dataDir, const QString& folder,
                                         const QString& prefix) {
    // A folder half swapped is no archive of anything; only its holder puts it back.
    if (existsOrLinks(QDir(dataDir).filePath(kJournal))) {
        if (!DataFolderLock::heldHere(dataDir)) {
            return BackupError::fileSystem(
                QStringLiteral("Папка данных «%1» в середине восстановления из архива: архивировать её "
                               "сейчас нельзя.")
                    .arg(dataDir));
        }
        if (const Result<std::optional<QString>, BackupError> earlier = finishInterruptedRestore(dataDir);
            !earlier) {
            return earlier.error();
        }
    }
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
    if (!FileSystem::makePath(folder)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1».").arg(folder));
    }
    auto fail = [&folder](const BackupError& error) {
        FileSystem::removeTree(folder);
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

namespace {

// Writes the swap's renames down, makes them and proves the restored data file; on a failure the
// folder is put back as it was, or the journal stays for the next start to do it.
Result<AppData, BackupError> swapIn(const QString& unpacked, const QString& dataDir, bool* hadPasswordKey) {
    const QString aside = QDir(dataDir).filePath(uniqueName(kRestorePrefix));
    errno = 0;
    if (FileSystem::current().mkdir(QFile::encodeName(aside), 0700) != 0) {
        return leftUnchanged(BackupError::fileSystem(
            QStringLiteral("Не удалось создать каталог «%1»: %2").arg(aside, SystemReason::text(errno))));
    }
    FolderRemover removeAside{aside};
    Result<QList<Rename>, BackupError> renames = planSwap(unpacked, dataDir, aside);
    if (!renames) {
        return leftUnchanged(renames.error());
    }
    const QString journal = QDir(dataDir).filePath(kJournal);
    const Result<Ok, QString> written = DurableFile::write(journal, journalText(renames.value()));
    if (!written) {
        return leftUnchanged(BackupError::fileSystem(
            QStringLiteral("Не удалось записать «%1»: %2").arg(journal, written.error())));
    }
    const Result<Ok, BackupError> swapped = runSwap(dataDir, renames.value());
    const BackupError unloaded =
        BackupError::badArchive(QStringLiteral("восстановленный data.json не загрузился"));
    Result<AppData, BackupError> data = swapped ? readDataFile(dataDir, unloaded, unloaded, hadPasswordKey)
                                                : Result<AppData, BackupError>(swapped.error());
    if (data) {
        // The restore is done: from here on, the next start keeps the new items.
        errno = 0;
        if (FileSystem::current().unlink(QFile::encodeName(journal)) == 0) {
            FileSystem::syncFolder(dataDir);
            return data;
        }
        data = BackupError::fileSystem(
            QStringLiteral("Не удалось удалить «%1»: %2").arg(journal, SystemReason::text(errno)));
    }
    BackupError error = data.error();
    if (const std::optional<QString> stuck = undoRenames(dataDir, renames.value())) {
        removeAside.keep = true;
        error.detail += QStringLiteral("; %1; прежние файлы папки данных лежат в «%2»").arg(*stuck, aside);
        return error;
    }
    FileSystem::current().unlink(QFile::encodeName(journal));
    return leftUnchanged(error);
}

} // namespace

Result<QString, BackupError> restore(const QString& archive, Store& store) {
    const QString dataDir = store.folder();
    // A swap cut off earlier is put back first: the safety archive holds the folder as it was.
    if (const Result<std::optional<QString>, BackupError> earlier = finishInterruptedRestore(dataDir);
        !earlier) {
        return earlier.error();
    }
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
    bool hadPasswordKey = false;
    Result<AppData, BackupError> data = swapIn(unpacked, dataDir, &hadPasswordKey);
    if (!data) {
        return data.error();
    }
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
