#include "model/DataFolderLock.h"

#include "model/DurableFile.h"
#include "model/SystemReason.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QLockFile takes its flock just after it made the file; a file is judged only once it is older.
constexpr time_t kSettleSeconds = 2;

// Removes the lock file at `path` when no process holds it. QLockFile makes nothing but a regular file
// and holds an flock on it for as long as it holds the lock, whatever the file says; the flock is taken
// before the file goes, and under the guard Qt's own take-over uses, so two takers never remove each
// other's new lock.
bool removeUnheldLock(const QString& path) {
    QLockFile guard(path + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0)) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(status.st_mode)) {
        return ::rmdir(name.constData()) == 0;
    }
    if (!S_ISREG(status.st_mode)) {
        return ::unlink(name.constData()) == 0;
    }
    if (std::time(nullptr) - status.st_mtime < kSettleSeconds) {
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

DataFolderLock::DataFolderLock(const QString& folder)
    : m_folder(folder)
    , m_file(QDir(folder).filePath(fileName())) {
    // Held as long as the window runs: only a lock no process holds is stale, never an old one.
    m_file.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Taking DataFolderLock::tryLock() {
    if (m_file.isLocked()) {
        return Taking::Taken;
    }
    errno = 0;
    bool taken = m_file.tryLock(0);
    int code = errno;
    if (!taken && m_file.error() == QLockFile::LockFailedError && removeUnheldLock(filePath())) {
        errno = 0;
        taken = m_file.tryLock(0);
        code = errno;
    }
    if (!taken) {
        if (m_file.error() == QLockFile::LockFailedError) {
            return Taking::HeldElsewhere;
        }
        if (code == 0 || code == EEXIST) {
            code = m_file.error() == QLockFile::PermissionError ? EACCES : ENOSPC;
        }
        m_unavailableReason = SystemReason::text(code);
        return Taking::Unavailable;
    }
    m_unavailableReason.clear();
    // Nobody else writes here now: what a writer left half-written died with it.
    DurableFile::removeTemporaries(QDir(m_folder).filePath(QStringLiteral("data.json")));
    return Taking::Taken;
}

bool DataFolderLock::keep() {
    if (m_file.isLocked() && holder() == QCoreApplication::applicationPid()) {
        return true;
    }
    if (m_file.isLocked()) {
        // QLockFile lets go by removing its file by name: a vanished one is made again for it.
        QFile placeholder(filePath());
        placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        placeholder.close();
        m_file.unlock();
    }
    return tryLock() == Taking::Taken;
}

QString DataFolderLock::filePath() const {
    return QDir(m_folder).filePath(fileName());
}

void DataFolderLock::unlock() {
    m_file.unlock();
}

std::optional<qint64> DataFolderLock::holder() const {
    qint64 pid = 0;
    if (!m_file.getLockInfo(&pid, nullptr, nullptr) || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

const QString& DataFolderLock::fileName() {
    static const QString name = QStringLiteral("zarnik.lock");
    return name;
}

bool DataFolderLock::isLockItem(const QString& name) {
    // QLockFile takes a stale lock over through a lock of its own beside it.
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
