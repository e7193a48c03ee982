#include "model/DataFolderLock.h"

#include "model/DurableFile.h"
#include "model/FileSystem.h"
#include "model/SystemReason.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <QMutex>
#include <QSet>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A lock file is made, then flocked: a file is judged only once it is older than that (or dated that far
// ahead, by another machine's clock).
constexpr time_t kSettleSeconds = 2;
// What a lock file tells is one short line or three.
constexpr qsizetype kMaxContent = 4096;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isSettling(const struct stat& status) {
    const time_t age = std::time(nullptr) - status.st_mtime;
    return age < kSettleSeconds && age > -kSettleSeconds;
}

bool isReadOnlyFolder(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
}

// What is found under the lock file's name.
struct Judged {
    enum class Kind {
        Gone,   // nothing is there now: try again
        Held,   // a living process holds it, or is about to
        Refused // it cannot be read or removed: `reason`
    } kind;
    QString reason;
};

Judged gone() {
    return {Judged::Kind::Gone, {}};
}
Judged held() {
    return {Judged::Kind::Held, {}};
}
Judged refused(const QString& reason) {
    return {Judged::Kind::Refused, reason};
}

QString noRightsTo(const QString& path) {
    return QStringLiteral("нет прав на файл блокировки «%1»").arg(path);
}

QString readOnlyFolder() {
    return QStringLiteral("папка данных только для чтения");
}

// Removes what is not a lock file, where the folder lets it.
Judged removeOther(const QByteArray& name, const QString& path, bool isFolder) {
    if ((isFolder ? FileSystem::current().rmdir(name) : FileSystem::current().unlink(name)) == 0 ||
        errno == ENOENT) {
        return gone();
    }
    if (errno == ENOTEMPTY || errno == EEXIST) {
        return refused(QStringLiteral("«%1» — не файл блокировки").arg(path));
    }
    return refused(isReadOnlyFolder(errno) ? readOnlyFolder() : SystemReason::text(errno));
}

// The lines of the system's table of file locks that name the file, split into their fields; absent when
// the table cannot be read.
std::optional<QList<QList<QByteArray>>> lockTableLines(const struct stat& status) {
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF": the device in hexadecimal, the inode in decimal.
    const QByteArray file = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(status.st_ino));
    QList<QList<QByteArray>> lines;
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.contains(file)) {
            lines.append(fields);
        }
    }
    return lines;
}

// Whether the system's table of file locks lists one on that file; absent when it cannot be read.
std::optional<bool> listedInLockTable(const struct stat& status) {
    const std::optional<QList<QList<QByteArray>>> lines = lockTableLines(status);
    if (!lines) {
        return std::nullopt;
    }
    return !lines->isEmpty();
}

// The process holding the flock on that file, as the system's table of locks tells it (not one
// waiting for it: "1: -> FLOCK …"); absent when none is listed or the system hides it (0).
std::optional<qint64> flockHolder(const struct stat& status) {
    const std::optional<QList<QList<QByteArray>>> lines = lockTableLines(status);
    for (const QList<QByteArray>& fields : lines.value_or(QList<QList<QByteArray>>())) {
        if (fields.size() > 4 && fields[1] == "FLOCK") {
            bool ok = false;
            const qint64 pid = fields[4].toLongLong(&ok);
            if (ok && pid > 0) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

// A regular file nobody may read: its lock is seen in the system's table.
Judged judgeUnreadable(const QByteArray& name, const QString& path, const struct stat& status) {
    if (isSettling(status)) {
        return held();
    }
    const std::optional<bool> listed = listedInLockTable(status);
    if (!listed) {
        return refused(noRightsTo(path));
    }
    if (*listed) {
        return held();
    }
    if (FileSystem::current().unlink(name) == 0 || errno == ENOENT) {
        return gone();
    }
    return refused(noRightsTo(path));
}

// Judges what has the lock file's name at `path`, and removes it when no living process holds it. A
// regular file is opened without waiting and tried for its flock; the flock is held while the file goes,
// and only if the name still leads to it, so that two takers never remove each other's new lock.
Judged judge(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        return errno == ENOENT ? gone() : refused(SystemReason::text(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        // Never made by a lock: whatever it is, nobody holds it.
        return removeOther(name, path, S_ISDIR(status.st_mode));
    }
    const int handle = FileSystem::current().open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ENOENT || errno == ELOOP) {
            return gone();
        }
        return errno == EACCES || errno == EPERM ? judgeUnreadable(name, path, status)
                                                 : refused(SystemReason::text(errno));
    }
    struct stat opened {};
    Judged judged = gone();
    if (::fstat(handle, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // Replaced meanwhile: judged again.
    } else if (isSettling(opened)) {
        judged = held();
    } else if (FileSystem::current().flock(handle, LOCK_EX | LOCK_NB) != 0) {
        judged = errno == EWOULDBLOCK ? held() : refused(SystemReason::text(errno));
    } else if (::lstat(name.constData(), &status) == 0 && sameFile(status, opened) &&
               FileSystem::current().unlink(name) != 0 && errno != ENOENT) {
        judged = refused(isReadOnlyFolder(errno) ? readOnlyFolder() : SystemReason::text(errno));
    }
    ::close(handle);
    return judged;
}

// What a lock file tells: the process, the program and the machine, a line each.
QByteArray lockContent() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// Makes the lock file and takes its flock: the handle, or -1 with errno set.
int makeLockFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int handle =
        FileSystem::current().open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (handle < 0) {
        return -1;
    }
    const QByteArray content = lockContent();
    errno = 0;
    if (FileSystem::current().flock(handle, LOCK_EX | LOCK_NB) != 0 ||
        FileSystem::current().write(handle, content.constData(), size_t(content.size())) != content.size()) {
        const int code = errno == 0 ? ENOSPC : errno;
        FileSystem::current().unlink(name);
        ::close(handle);
        errno = code;
        return -1;
    }
    FileSystem::current().fsync(handle);
    return handle;
}

QString canonicalFolder(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The folders this process's locks hold, by their canonical paths.
QMutex heldMutex;
QSet<QString> heldFolders;

void markHeld(const QString& folder, bool held) {
    const QMutexLocker locker(&heldMutex);
    if (held) {
        heldFolders.insert(canonicalFolder(folder));
    } else {
        heldFolders.remove(canonicalFolder(folder));
    }
}

} // namespace

DataFolderLock::DataFolderLock(const QString& folder)
    : m_folder(folder) {}

DataFolderLock::~DataFolderLock() {
    unlock();
}

DataFolderLock::Taking DataFolderLock::tryLock() {
    if (m_handle >= 0) {
        return Taking::Taken;
    }
    const QString path = filePath();
    // Once more after removing what no process held; a taker that made one meanwhile holds it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_handle = makeLockFile(path);
        if (m_handle >= 0) {
            m_unavailableReason.clear();
            markHeld(m_folder, true);
            // Nobody else writes here now: what a writer left half-written died with it.
            DurableFile::removeTemporaries(QDir(m_folder).filePath(QStringLiteral("data.json")));
            return Taking::Taken;
        }
        if (errno != EEXIST) {
            m_unavailableReason = SystemReason::text(errno);
            return Taking::Unavailable;
        }
        const Judged judged = judge(path);
        if (judged.kind == Judged::Kind::Held) {
            return Taking::HeldElsewhere;
        }
        if (judged.kind == Judged::Kind::Refused) {
            m_unavailableReason = judged.reason;
            return Taking::Unavailable;
        }
    }
    return Taking::HeldElsewhere;
}

bool DataFolderLock::keep() {
    if (m_handle >= 0) {
        struct stat mine {};
        struct stat there {};
        if (::fstat(m_handle, &mine) == 0 &&
            ::lstat(QFile::encodeName(filePath()).constData(), &there) == 0 && sameFile(mine, there)) {
            return true;
        }
        // Removed, replaced by another's or covered by a mount: let go without touching what is there now.
        ::close(m_handle);
        m_handle = -1;
        markHeld(m_folder, false);
    }
    return tryLock() == Taking::Taken;
}

QString DataFolderLock::filePath() const {
    return QDir(m_folder).filePath(fileName());
}

void DataFolderLock::unlock() {
    if (m_handle < 0) {
        return;
    }
    // Removed while the flock is held, and only if the name still leads to this file.
    const QByteArray name = QFile::encodeName(filePath());
    struct stat mine {};
    struct stat there {};
    if (::fstat(m_handle, &mine) == 0 && ::lstat(name.constData(), &there) == 0 && sameFile(mine, there)) {
        FileSystem::current().unlink(name);
    }
    ::close(m_handle);
    m_handle = -1;
    markHeld(m_folder, false);
}

std::optional<qint64> DataFolderLock::holder() const {
    const QByteArray name = QFile::encodeName(filePath());
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // Whoever holds the file, Zarnik or not, whatever the file says.
    if (const std::optional<qint64> holding = flockHolder(status)) {
        return holding;
    }
    const int handle = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        return std::nullopt;
    }
    QByteArray content(kMaxContent, '\0');
    const ssize_t size = ::read(handle, content.data(), size_t(content.size()));
    ::close(handle);
    if (size <= 0) {
        return std::nullopt;
    }
    content.truncate(size);
    bool ok = false;
    const qsizetype end = content.indexOf('\n');
    const qint64 pid = content.left(end < 0 ? content.size() : end).toLongLong(&ok);
    if (!ok || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

const QString& DataFolderLock::fileName() {
    static const QString name = QStringLiteral("zarnik.lock");
    return name;
}

bool DataFolderLock::isLockItem(const QString& name) {
    // Former versions took a stale lock over through a lock of their own beside it.
    return name == fileName() || name == fileName() + QStringLiteral(".rmlock");
}
std::optional<qint64> DataFolderLock::windowHolding(const QString& folder) {
    const QString path = windowServerPath(folder);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) {
        return std::nullopt;
    }
    // The process that listens, as the system tells it; 0 when it does not.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const bool known =
        ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    socket.abort();
    return known && peer.pid > 0 ? qint64(peer.pid) : qint64(0);
}

bool DataFolderLock::heldHere(const QString& folder) {
    const QMutexLocker locker(&heldMutex);
    return heldFolders.contains(canonicalFolder(folder));
}

QString DataFolderLock::windowServerPath(const QString& folder) {
    // Private to the user (Qt makes the runtime folder 0700 and refuses one somebody else owns).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    // A socket path is short and plain whatever the folder's name.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(
        QStringLiteral("zarnik-%1.socket").arg(QString::fromLatin1(digest.left(32))));
}
