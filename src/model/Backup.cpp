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
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Backup {

namespace {

const QString kDataFile = QStringLiteral("data.json");
const QString kDefaultsFile = QStringLiteral("defaults.plist");
const QString kCorruptPrefix = QStringLiteral("data-corrupt-");
// The folders a restore works in, inside the data folder and so on its file system: the archive
// unpacked, and the items it replaces until the new ones are in place.
const QString kRestorePrefix = QStringLiteral(".zarnik-restore-");
// The renames of a swap under way, written before the first of them and moved into the aside folder
// once the restored data file has loaded: while it is at the top, the folder is put back as it was.
const QString kJournal = kRestorePrefix + QStringLiteral("journal");
// A journal names one rename per top-level item; no real folder's comes near.
constexpr qint64 kMaxJournalSize = 16 * 1024 * 1024;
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

// An open folder, closed when it goes.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd)
        : m_fd(fd) {}
    Folder(Folder&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Folder& operator=(Folder&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Folder() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

QStringList namesIn(const Folder& folder) {
    QStringList names;
    for (const QByteArray& name : FileSystem::namesIn(folder.fd())) {
        names.append(QFile::decodeName(name));
    }
    names.sort();
    return names;
}

// The data folder itself, reached as its path leads (it may be a link the user made).
Folder openDataFolder(const QString& path) {
    return Folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A real folder of this user right below `parent`, never a link.
Folder openBelow(const Folder& parent, const QString& name) {
    Folder folder(::openat(parent.fd(), QFile::encodeName(name).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (folder && (::fstat(folder.fd(), &status) != 0 || status.st_uid != ::geteuid())) {
        return Folder();
    }
    return folder;
}

std::optional<struct stat> statBelow(const Folder& parent, const QString& name) {
    struct stat status {};
    if (::fstatat(parent.fd(), QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return status;
}

// The bytes of a small regular file right below `parent`; absent for a link, a folder, a FIFO or more.
std::optional<QByteArray> readBelow(const Folder& parent, const QString& name, qint64 limit) {
    const int fd = ::openat(parent.fd(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QFile file;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(limit + 1);
}

// A new file right below `parent` holding the bytes, on disk before this returns.
bool writeBelow(const Folder& parent, const QString& name, const QByteArray& bytes) {
    const int fd = FileSystem::current().openat(parent.fd(), QFile::encodeName(name),
                                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written =
        FileSystem::writeAll(fd, bytes.constData(), bytes.size()) && FileSystem::current().fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    errno = code;
    return written;
}

void syncBelow(const Folder& folder) {
    FileSystem::current().fsync(folder.fd());
}

// Moves an item between folders below the data folder, never over one that is there.
bool moveBelow(const Folder& from, const QString& fromName, const Folder& to, const QString& toName) {
    const QByteArray source = QFile::encodeName(fromName);
    const QByteArray target = QFile::encodeName(toName);
    if (FileSystem::current().renameat(from.fd(), source, to.fd(), target, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL) {
        return false;
    }
    // A file system without the flag: the check just before the move.
    if (statBelow(to, toName)) {
        errno = EEXIST;
        return false;
    }
    return FileSystem::current().renameat(from.fd(), source, to.fd(), target) == 0;
}

// A restore's folder holds a file of this name that tells which folder it is and of which restore;
// once the restore is done, the aside folder holds its journal too.
const QString kToken = kRestorePrefix + QStringLiteral("token");
const QString kAsideRole = QStringLiteral("aside");
const QString kUnpackedRole = QStringLiteral("unpacked");

QByteArray tokenText(const QString& role, const QString& token) {
    return (role + QLatin1Char(' ') + token).toUtf8();
}

// Makes a restore's folder right below the data folder, with its token.
Result<Folder, BackupError> makeRestoreFolder(const Folder& top, const QString& dataDir, const QString& name,
                                              const QString& role, const QString& token) {
    errno = 0;
    if (FileSystem::current().mkdirat(top.fd(), QFile::encodeName(name), 0700) != 0) {
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1»: %2")
                                           .arg(QDir(dataDir).filePath(name), SystemReason::text(errno)));
    }
    Folder folder = openBelow(top, name);
    if (!folder || !writeBelow(folder, kToken, tokenText(role, token))) {
        const int code = errno;
        FileSystem::removeTreeAt(top.fd(), QFile::encodeName(name));
        return BackupError::fileSystem(QStringLiteral("Не удалось создать каталог «%1»: %2")
                                           .arg(QDir(dataDir).filePath(name), SystemReason::text(code)));
    }
    return folder;
}

// Removes a restore's folder, its token last: until then, a cut removal is finished by the next start.
void removeRestoreFolder(const Folder& top, const QString& name) {
    if (Folder folder = openBelow(top, name)) {
        for (const QString& child : namesIn(folder)) {
            if (child != kToken && child != kJournal) {
                FileSystem::removeTreeAt(folder.fd(), QFile::encodeName(child));
            }
        }
        FileSystem::removeTreeAt(folder.fd(), QFile::encodeName(kJournal));
        FileSystem::removeTreeAt(folder.fd(), QFile::encodeName(kToken));
    }
    FileSystem::removeTreeAt(top.fd(), QFile::encodeName(name));
}

struct RestoreFolderRemover {
    const Folder& top;
    QString name;
    bool keep = false;
    ~RestoreFolderRemover() {
        if (!keep) {
            removeRestoreFolder(top, name);
        }
    }
};

// An item as a rename leaves it: inode, modification time and size. An inode number alone is given
// again to the next file made once its own has gone.
QString identityOf(const struct stat& status) {
    return QStringLiteral("%1:%2:%3")
        .arg(quint64(status.st_ino))
        .arg(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec)
        .arg(qint64(status.st_size));
}
const QRegularExpression kIdentityForm(QStringLiteral("^[0-9]+:-?[0-9]+:[0-9]+$"));

// Where an item of a swap is.
enum class Place { Top, Aside, Unpacked };

// One rename of a swap: an item of the data folder aside, or an unpacked one in, under its own name.
// `identity` is the item's own, so that only that item is ever moved back.
struct Rename {
    Place from;
    QString name;
    QString identity;
    Place to() const { return from == Place::Top ? Place::Aside : Place::Top; }
};

// What a swap writes down before its first rename: its two folders, the token inside each, where the
// folder is kept as it was, and the renames.
struct Journal {
    QString token;
    QString aside;
    QString unpacked;
    QString safety;
    QList<Rename> renames;
};

// The name a rename's end has relative to the data folder.
QString placed(const Journal& journal, Place place, const QString& name) {
    switch (place) {
    case Place::Top:
        return name;
    case Place::Aside:
        return journal.aside + QLatin1Char('/') + name;
    case Place::Unpacked:
        return journal.unpacked + QLatin1Char('/') + name;
    }
    return name;
}

QByteArray journalText(const Journal& journal) {
    QJsonArray steps;
    for (const Rename& rename : journal.renames) {
        steps.append(QJsonArray{placed(journal, rename.from, rename.name),
                                placed(journal, rename.to(), rename.name), rename.identity});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("token"), journal.token},
                                     {QStringLiteral("aside"), journal.aside},
                                     {QStringLiteral("unpacked"), journal.unpacked},
                                     {QStringLiteral("safety"), journal.safety},
                                     {QStringLiteral("renames"), steps}})
        .toJson(QJsonDocument::Compact);
}

// A top-level item that a swap may move: one name, none of the restore's or the lock's.
bool isSwappable(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !isRestoreItem(name) &&
           !DataFolderLock::isLockItem(name);
}

// The journal as its restore wrote it, or why it is not one: every rename is of the form the swap
// makes, between a top-level name and one of its two folders, each item once each way.
Result<Journal, QString> parseJournal(const QByteArray& text) {
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    Journal journal{root.value(QStringLiteral("token")).toString(),
                    root.value(QStringLiteral("aside")).toString(),
                    root.value(QStringLiteral("unpacked")).toString(),
                    root.value(QStringLiteral("safety")).toString(),
                    {}};
    const auto isFolderName = [](const QString& name) {
        return name.size() > kRestorePrefix.size() && isRestoreItem(name) &&
               !name.contains(QLatin1Char('/')) && name != kJournal && name != kToken;
    };
    if (journal.token.isEmpty() || !isFolderName(journal.aside) || !isFolderName(journal.unpacked) ||
        journal.aside == journal.unpacked || !root.value(QStringLiteral("renames")).isArray()) {
        return QStringLiteral("он не читается");
    }
    QSet<QString> seen;
    for (const QJsonValue& value : root.value(QStringLiteral("renames")).toArray()) {
        const QJsonArray step = value.toArray();
        const QString from = step.at(0).toString();
        const QString to = step.at(1).toString();
        const QString identity = step.at(2).toString();
        std::optional<Rename> rename;
        if (isSwappable(from) && to == placed(journal, Place::Aside, from)) {
            rename = Rename{Place::Top, from, identity};
        } else if (isSwappable(to) && from == placed(journal, Place::Unpacked, to)) {
            rename = Rename{Place::Unpacked, to, identity};
        }
        if (step.size() != 3 || !kIdentityForm.match(identity).hasMatch() || !rename) {
            return QStringLiteral("шаг «%1» → «%2» не из тех, что делает восстановление").arg(from, to);
        }
        if (seen.contains(from)) {
            return QStringLiteral("шаг «%1» → «%2» в нём повторён").arg(from, to);
        }
        seen.insert(from);
        journal.renames.append(*rename);
    }
    return journal;
}

// The two folders of a swap, opened, each proved to be the one its journal names by the token inside.
struct SwapFolders {
    const Folder& top;
    Folder aside;
    Folder unpacked;
    const Folder& at(Place place) const {
        return place == Place::Top ? top : place == Place::Aside ? aside : unpacked;
    }
};

Result<SwapFolders, QString> openSwapFolders(const Folder& top, const Journal& journal) {
    SwapFolders folders{top, openBelow(top, journal.aside), openBelow(top, journal.unpacked)};
    for (const auto& [folder, name, role] :
         {std::tuple(&folders.aside, journal.aside, kAsideRole),
          std::tuple(&folders.unpacked, journal.unpacked, kUnpackedRole)}) {
        if (!*folder) {
            return QStringLiteral("названной в нём папки «%1» нет").arg(name);
        }
        if (readBelow(*folder, kToken, 256) != tokenText(role, journal.token)) {
            return QStringLiteral("в папке «%1» нет его метки").arg(name);
        }
    }
    return folders;
}

// Puts back, the last first, each rename that took place and that nothing has changed since: the item
// at its end is the one it moved (its identity), and nothing stands where it came from. An item that
// cannot go back because something else is there now stays where it is. Fails, with the reason, when
// the system refuses a move; the journal then stays for the next start.
Result<QStringList, QString> undoRenames(const SwapFolders& folders, const QList<Rename>& renames) {
    QStringList back;
    for (auto it = renames.crbegin(); it != renames.crend(); ++it) {
        const std::optional<struct stat> now = statBelow(folders.at(it->to()), it->name);
        if (!now || identityOf(*now) != it->identity) {
            continue;
        }
        errno = 0;
        if (moveBelow(folders.at(it->to()), it->name, folders.at(it->from), it->name)) {
            if (it->from == Place::Top) {
                back.append(it->name);
            }
        } else if (errno != EEXIST && errno != ENOTEMPTY) {
            return QStringLiteral("не удалось вернуть «%1» на место: %2")
                .arg(it->name, SystemReason::text(errno));
        }
    }
    syncBelow(folders.top);
    return back;
}

QString quotedList(QStringList names) {
    names.sort();
    for (QString& name : names) {
        name = QStringLiteral("«%1»").arg(name);
    }
    return names.join(QStringLiteral(", "));
}

// The items in a restore's folder besides its token and journal.
QStringList itemsIn(const Folder& folder) {
    QStringList names = namesIn(folder);
    names.removeAll(kToken);
    names.removeAll(kJournal);
    return names;
}

// Ends a swap whose journal matches its folders: the renames that took place go back, the unpacked
// items go, and an aside folder that still holds items stays, no longer the restore's, and is told.
Result<QString, BackupError> putBack(const QString& dataDir, const SwapFolders& folders,
                                     const Journal& journal) {
    const Result<QStringList, QString> back = undoRenames(folders, journal.renames);
    const QString aside = QDir(dataDir).filePath(journal.aside);
    if (!back) {
        return BackupError::fileSystem(
            QStringLiteral("Восстановление из архива было прервано на середине, и прежние файлы папки данных "
                           "не удалось вернуть: %1; они лежат в «%2»")
                .arg(back.error(), aside));
    }
    const QStringList kept = itemsIn(folders.aside);
    errno = 0;
    if ((!kept.isEmpty() &&
         FileSystem::current().unlinkat(folders.aside.fd(), QFile::encodeName(kToken), 0) != 0 &&
         errno != ENOENT) ||
        (FileSystem::current().unlinkat(folders.top.fd(), QFile::encodeName(kJournal), 0) != 0 &&
         errno != ENOENT)) {
        return BackupError::fileSystem(QStringLiteral("Не удалось удалить «%1»: %2")
                                           .arg(QDir(dataDir).filePath(kJournal), SystemReason::text(errno)));
    }
    syncBelow(folders.top);
    removeRestoreFolder(folders.top, journal.unpacked);
    if (kept.isEmpty()) {
        removeRestoreFolder(folders.top, journal.aside);
        return QStringLiteral(
            "Восстановление из архива было прервано на середине; прежние файлы папки данных "
            "возвращены на место, восстановленные удалены.");
    }
    QString text = QStringLiteral("Восстановление из архива было прервано на середине; восстановленные файлы "
                                  "удалены.");
    if (!back.value().isEmpty()) {
        text += QStringLiteral(" Возвращены на место: %1.").arg(quotedList(back.value()));
    }
    text += QStringLiteral(" Не возвращены, так как на их месте уже другие: %1; прежние лежат в папке «%2».")
                .arg(quotedList(kept), aside);
    if (!journal.safety.isEmpty()) {
        text +=
            QStringLiteral(" Вся папка данных, какой она была до восстановления, сохранена в архиве «%1».")
                .arg(journal.safety);
    }
    return text;
}

// What a restore left beside its journal.
enum class Leftover {
    Item,     // no folder: removed as the file or link it is
    Done,     // a folder of a restore that holds nothing of the data folder, or an empty one: removed
    Restored, // the aside folder of a restore that was done, holding the items it replaced: removed
    Aside,    // an aside folder still holding items without a journal to put them back: kept and told
    Other     // another user's folder, or one that holds something and is no restore's: left alone
};

Leftover judge(const Folder& top, const QString& name) {
    const std::optional<struct stat> status = statBelow(top, name);
    if (status && !S_ISDIR(status->st_mode)) {
        return Leftover::Item;
    }
    const Folder folder = status ? openBelow(top, name) : Folder();
    if (!folder) {
        return Leftover::Other;
    }
    const QByteArray token = readBelow(folder, kToken, 256).value_or(QByteArray());
    if (token.startsWith(tokenText(kUnpackedRole, QString()))) {
        return Leftover::Done;
    }
    const bool empty = itemsIn(folder).isEmpty();
    if (token.startsWith(tokenText(kAsideRole, QString()))) {
        if (empty) {
            return Leftover::Done;
        }
        return readBelow(folder, kJournal, kMaxJournalSize) ? Leftover::Restored : Leftover::Aside;
    }
    // Cut while its token was written, or never used.
    return empty && !statBelow(folder, kJournal) ? Leftover::Done : Leftover::Other;
}

QStringList restoreItemsIn(const Folder& top) {
    QStringList names = namesIn(top);
    names.removeIf([](const QString& name) { return !isRestoreItem(name) || name == kJournal; });
    return names;
}

struct Cleared {
    bool removed = false;  // something was removed
    bool restored = false; // among it, what a restore that was done replaced
    QStringList kept;      // aside folders kept, by path
    bool whole = true;     // nothing that was to go stayed
};

Cleared clearLeftovers(const Folder& top, const QString& dataDir) {
    Cleared cleared;
    for (const QString& name : restoreItemsIn(top)) {
        const QByteArray encodedName = QFile::encodeName(name);
        const Leftover kind = judge(top, name);
        switch (kind) {
        case Leftover::Item:
            cleared.removed = true;
            cleared.whole =
                (FileSystem::current().unlinkat(top.fd(), encodedName, 0) == 0 || errno == ENOENT) &&
                cleared.whole;
            break;
        case Leftover::Done:
        case Leftover::Restored:
            cleared.removed = true;
            cleared.restored = cleared.restored || kind == Leftover::Restored;
            removeRestoreFolder(top, name);
            cleared.whole = !statBelow(top, name) && cleared.whole;
            break;
        case Leftover::Aside: {
            const Folder folder = openBelow(top, name);
            cleared.kept.append(QDir(dataDir).filePath(name));
            cleared.whole = FileSystem::current().unlinkat(folder.fd(), QFile::encodeName(kToken), 0) == 0 &&
                            cleared.whole;
            break;
        }
        case Leftover::Other:
            break;
        }
    }
    return cleared;
}

// Takes away a journal that does not match its folders, moving nothing by it: a file or a link goes, a
// folder in its place is set aside under a restore's name.
bool dropJournal(const Folder& top) {
    const QByteArray name = QFile::encodeName(kJournal);
    const std::optional<struct stat> status = statBelow(top, kJournal);
    errno = 0;
    if (!status || (!S_ISDIR(status->st_mode) && FileSystem::current().unlinkat(top.fd(), name, 0) == 0)) {
        return true;
    }
    if (S_ISDIR(status->st_mode) && (FileSystem::current().unlinkat(top.fd(), name, AT_REMOVEDIR) == 0 ||
                                     moveBelow(top, kJournal, top, uniqueName(kRestorePrefix)))) {
        return true;
    }
    return errno == ENOENT;
}

struct Ended {
    QString text;
    bool matched;
};

// Reads the journal and ends its swap: put back when it matches its folders, else taken away.
Result<Ended, BackupError> endSwap(const Folder& top, const QString& dataDir) {
    const std::optional<QByteArray> text = readBelow(top, kJournal, kMaxJournalSize);
    Result<Journal, QString> journal =
        text ? parseJournal(*text) : Result<Journal, QString>(QStringLiteral("он не читается"));
    Result<SwapFolders, QString> folders =
        journal ? openSwapFolders(top, journal.value()) : Result<SwapFolders, QString>(journal.error());
    if (folders) {
        Result<QString, BackupError> put = putBack(dataDir, folders.value(), journal.value());
        if (!put) {
            return put.error();
        }
        return Ended{put.value(), true};
    }
    const QString path = QDir(dataDir).filePath(kJournal);
    if (!dropJournal(top)) {
        return BackupError::fileSystem(
            QStringLiteral("Не удалось удалить «%1»: %2").arg(path, SystemReason::text(errno)));
    }
    syncBelow(top);
    return Ended{QStringLiteral("Восстановление из архива было прервано, но его журнал «%1» не подходит к "
                                "папке данных: %2. По нему ничего не перемещено, журнал удалён.")
                     .arg(path, folders.error()),
                 false};
}

// The swap's renames: the data folder's items aside, then the unpacked ones in. An item of the folder
// that a restore keeps goes aside only where the archive has one of its name.
Result<QList<Rename>, BackupError> planSwap(const SwapFolders& folders, const QString& dataDir,
                                            const QString& unpacked) {
    QList<Rename> renames;
    const auto add = [&](Place from, const QString& name) {
        const std::optional<struct stat> status = statBelow(folders.at(from), name);
        if (status) {
            renames.append({from, name, identityOf(*status)});
        }
        return status.has_value();
    };
    Result<QStringList, BackupError> present = listItems(dataDir);
    if (!present) {
        return present.error();
    }
    for (const QString& name : present.value()) {
        if (!isKeptOnRestore(name) && !add(Place::Top, name)) {
            return BackupError::fileSystem(
                QStringLiteral("Не удалось прочитать «%1».").arg(QDir(dataDir).filePath(name)));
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
        if (isKeptOnRestore(name) && statBelow(folders.top, name)) {
            add(Place::Top, name);
        }
        if (!add(Place::Unpacked, name)) {
            return BackupError::fileSystem(
                QStringLiteral("Не удалось прочитать «%1».").arg(QDir(unpacked).filePath(name)));
        }
    }
    return renames;
}

// Makes the renames in order, up to the first that fails.
Result<Ok, BackupError> runSwap(const QString& dataDir, const SwapFolders& folders, const Journal& journal) {
    for (const Rename& rename : journal.renames) {
        errno = 0;
        if (!moveBelow(folders.at(rename.from), rename.name, folders.at(rename.to()), rename.name)) {
            const QDir folder(dataDir);
            return BackupError::fileSystem(
                QStringLiteral("Не удалось переместить «%1» в «%2»: %3")
                    .arg(folder.filePath(placed(journal, rename.from, rename.name)),
                         folder.filePath(placed(journal, rename.to(), rename.name)),
                         SystemReason::text(errno)));
        }
    }
    syncBelow(folders.top);
    return Ok{};
}

BackupError leftUnchanged(BackupError error) {
    error.detail += QStringLiteral("; папка данных не изменена");
    return error;
}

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
    const Folder top = openDataFolder(dataDir);
    if (!top) {
        return std::optional<QString>();
    }
    std::optional<Ended> ended;
    if (statBelow(top, kJournal)) {
        Result<Ended, BackupError> swap = endSwap(top, dataDir);
        if (!swap) {
            return swap.error();
        }
        ended = swap.value();
    }
    const Cleared cleared = clearLeftovers(top, dataDir);
    if (!cleared.whole) {
        return BackupError::fileSystem(
            QStringLiteral("Не удалось удалить временные папки прерванного восстановления из архива в «%1»")
                .arg(dataDir));
    }
    QStringList remaining = restoreItemsIn(top);
    for (QString& name : remaining) {
        name = QDir(dataDir).filePath(name);
    }
    if (ended && !ended->matched && !remaining.isEmpty()) {
        ended->text +=
            QStringLiteral(" В папке данных остались папки прерванного восстановления, в них могут "
                           "быть прежние файлы: %1.")
                .arg(quotedList(remaining));
    } else if (!cleared.kept.isEmpty()) {
        const QString kept =
            QStringLiteral("Восстановление из архива было прервано, а его журнала нет: прежние "
                           "файлы папки данных, которые оно успело убрать, оставлены в %1.")
                .arg(quotedList(cleared.kept));
        ended = Ended{ended ? ended->text + QLatin1Char(' ') + kept : kept, false};
    }
    if (ended) {
        return std::optional<QString>(ended->text);
    }
    if (cleared.restored) {
        return std::optional<QString>(
            QStringLiteral("Восстановление из архива было прервано после замены "
                           "файлов: папка данных восстановлена, его временные файлы "
                           "удалены."));
    }
    return cleared.removed ? std::optional<QString>(QStringLiteral(
                                 "Восстановление из архива было прервано до замены файлов: папка данных не "
                                 "изменена, его временные файлы удалены."))
                           : std::nullopt;
}

bool hasInterruptedRestore(const QString& dataDir) {
    const Folder top = openDataFolder(dataDir);
    if (!top) {
        return false;
    }
    const QStringList names = restoreItemsIn(top);
    return statBelow(top, kJournal) || std::any_of(names.cbegin(), names.cend(), [&top](const QString& name) {
               return judge(top, name) != Leftover::Other;
           });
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
// `removeUnpacked` keeps the unpacked folder while the journal stays.
Result<AppData, BackupError> swapIn(const Folder& top, const QString& dataDir, Journal journal,
                                    RestoreFolderRemover& removeUnpacked, bool* hadPasswordKey) {
    journal.aside = uniqueName(kRestorePrefix);
    Result<Folder, BackupError> aside =
        makeRestoreFolder(top, dataDir, journal.aside, kAsideRole, journal.token);
    if (!aside) {
        return leftUnchanged(aside.error());
    }
    RestoreFolderRemover removeAside{top, journal.aside};
    const SwapFolders folders{top, std::move(aside).value(), openBelow(top, journal.unpacked)};
    Result<QList<Rename>, BackupError> renames =
        planSwap(folders, dataDir, QDir(dataDir).filePath(journal.unpacked));
    if (!renames) {
        return leftUnchanged(renames.error());
    }
    journal.renames = renames.value();
    const QString journalPath = QDir(dataDir).filePath(kJournal);
    errno = 0;
    if (!writeBelow(top, kJournal, journalText(journal))) {
        const int code = errno;
        FileSystem::current().unlinkat(top.fd(), QFile::encodeName(kJournal), 0);
        return leftUnchanged(BackupError::fileSystem(
            QStringLiteral("Не удалось записать «%1»: %2").arg(journalPath, SystemReason::text(code))));
    }
    syncBelow(top);
    const Result<Ok, BackupError> swapped = runSwap(dataDir, folders, journal);
    const BackupError unloaded =
        BackupError::badArchive(QStringLiteral("восстановленный data.json не загрузился"));
    Result<AppData, BackupError> data = swapped ? readDataFile(dataDir, unloaded, unloaded, hadPasswordKey)
                                                : Result<AppData, BackupError>(swapped.error());
    if (data) {
        // The restore is done once its journal is in the aside folder: from here on, the next start
        // keeps the new items and removes the old ones.
        errno = 0;
        if (moveBelow(top, kJournal, folders.aside, kJournal)) {
            syncBelow(top);
            return data;
        }
        data = BackupError::fileSystem(
            QStringLiteral("Не удалось удалить «%1»: %2").arg(journalPath, SystemReason::text(errno)));
    }
    BackupError error = data.error();
    const Result<QStringList, QString> back = undoRenames(folders, journal.renames);
    if (!back || !itemsIn(folders.aside).isEmpty()) {
        removeAside.keep = removeUnpacked.keep = true;
        error.detail += QStringLiteral("; %1прежние файлы папки данных лежат в «%2»")
                            .arg(back ? QString() : back.error() + QStringLiteral("; "),
                                 QDir(dataDir).filePath(journal.aside));
        return error;
    }
    FileSystem::current().unlinkat(top.fd(), QFile::encodeName(kJournal), 0);
    syncBelow(top);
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
    const Folder top = openDataFolder(dataDir);
    if (!top) {
        return leftUnchanged(
            BackupError::fileSystem(QStringLiteral("Не удалось прочитать каталог «%1».").arg(dataDir)));
    }
    // Unpacked on the data folder's own disk: the room is checked there, and the swap is renames.
    Journal journal;
    journal.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    journal.unpacked = uniqueName(kRestorePrefix);
    const Result<Folder, BackupError> unpackedFolder =
        makeRestoreFolder(top, dataDir, journal.unpacked, kUnpackedRole, journal.token);
    if (!unpackedFolder) {
        return leftUnchanged(unpackedFolder.error());
    }
    RestoreFolderRemover removeUnpacked{top, journal.unpacked};
    const QString unpacked = QDir(dataDir).filePath(journal.unpacked);
    Result<Ok, BackupError> step = extractInto(archive, unpacked);
    if (!step) {
        return leftUnchanged(step.error());
    }
    // An archive's file of the token's name took the place of this restore's.
    const QByteArray token = tokenText(kUnpackedRole, journal.token);
    if (readBelow(unpackedFolder.value(), kToken, 256) != token &&
        (!FileSystem::removeTreeAt(unpackedFolder.value().fd(), QFile::encodeName(kToken)) ||
         !writeBelow(unpackedFolder.value(), kToken, token))) {
        return leftUnchanged(
            BackupError::fileSystem(QStringLiteral("Не удалось записать «%1»: %2")
                                        .arg(QDir(unpacked).filePath(kToken), SystemReason::text(errno))));
    }
    // The safety archive holds the last save, and no save of the old data lands after the restore.
    store.waitForSaves();
    Result<QString, BackupError> safety =
        createSafetyArchive(dataDir, resolvedFolder(store.data().settings.autoBackup.folder));
    if (!safety) {
        return leftUnchanged(safety.error());
    }
    journal.safety = safety.value();
    bool hadPasswordKey = false;
    Result<AppData, BackupError> data = swapIn(top, dataDir, journal, removeUnpacked, &hadPasswordKey);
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
