/*
 * Passes file operations on to the system through virtual methods, and builds larger steps such as
 * whole writes and tree removal on them. These steps make their changes through current(), so a
 * substitute set by Use sees each change, while lookups such as stat() and the reading of folders
 * go straight to the system. The substitute is one pointer shared by all threads; null means the
 * real system. Failures come back as return values with errno, which callers must read before
 * another call alters it.
 */
#include "model/FileSystem.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <dirent.h>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made on first use, so it is ready even if asked for while other static objects are being set up.
FileSystem& realSystem() {
    static FileSystem system;
    return system;
}

// Read by the save thread too.
std::atomic<FileSystem*> inUse{nullptr};

} // namespace

int FileSystem::open(const QByteArray& path, int flags, mode_t mode) {
    return ::open(path.constData(), flags, mode);
}

ssize_t FileSystem::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int FileSystem::fsync(int fd) {
    return ::fsync(fd);
}

int FileSystem::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int FileSystem::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int FileSystem::rename(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData());
}

int FileSystem::renameExchange(const QByteArray& from, const QByteArray& to) {
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
}

int FileSystem::renameNoReplace(const QByteArray& from, const QByteArray& to) {
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
}

int FileSystem::link(const QByteArray& from, const QByteArray& to) {
    return ::link(from.constData(), to.constData());
}

int FileSystem::unlink(const QByteArray& path) {
    return ::unlink(path.constData());
}

int FileSystem::mkdir(const QByteArray& path, mode_t mode) {
    return ::mkdir(path.constData(), mode);
}

int FileSystem::rmdir(const QByteArray& path) {
    return ::rmdir(path.constData());
}

int FileSystem::openat(int dir, const QByteArray& name, int flags, mode_t mode) {
    return ::openat(dir, name.constData(), flags, mode);
}

int FileSystem::renameat(int fromDir, const QByteArray& from, int toDir, const QByteArray& to,
                         unsigned flags) {
    return ::renameat2(fromDir, from.constData(), toDir, to.constData(), flags);
}

int FileSystem::unlinkat(int dir, const QByteArray& name, int flags) {
    return ::unlinkat(dir, name.constData(), flags);
}

int FileSystem::mkdirat(int dir, const QByteArray& name, mode_t mode) {
    return ::mkdirat(dir, name.constData(), mode);
}

FileSystem& FileSystem::current() {
    FileSystem* system = inUse.load(std::memory_order_acquire);
    return system ? *system : realSystem();
}

// Keeps the system that was in use, so nested Uses work as long as they end in reverse order;
// `system` must outlive this object.
FileSystem::Use::Use(FileSystem& system)
    : m_previous(inUse.exchange(&system, std::memory_order_acq_rel)) {}

FileSystem::Use::~Use() {
    inUse.store(m_previous, std::memory_order_release);
}

bool FileSystem::writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        // A write that returns 0 sets no errno, so clearing it first keeps an old error from being
        // taken for this one.
        errno = 0;
        const ssize_t written = current().write(fd, data, size_t(size));
        // A signal came before anything was written; the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // A partial write moves on: of 10 bytes with 4 written, the next round offers the
        // remaining 6.
        data += written;
        size -= written;
    }
    return true;
}

bool FileSystem::removeTree(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // lstat() does not follow links, so a link to a folder is unlinked below and the folder's
    // content stays.
    if (::lstat(name.constData(), &status) != 0) {
        // Something already gone counts as removed.
        return errno == ENOENT;
    }
    if (!S_ISDIR(status.st_mode)) {
        return current().unlink(name) == 0 || errno == ENOENT;
    }
    bool whole = true;
    // Hidden and System bring in dot files, sockets and links to nowhere; any entry left out would
    // make the rmdir() below fail.
    const QStringList children =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& child : children) {
        // The call stands before `whole`, so after one failure the other children are still
        // removed.
        whole = removeTree(QDir(path).filePath(child)) && whole;
    }
    return (current().rmdir(name) == 0 || errno == ENOENT) && whole;
}

QList<QByteArray> FileSystem::namesIn(int folder) {
    QList<QByteArray> names;
    // closedir() closes the descriptor it was given, so the listing takes a duplicate and `folder`
    // stays open. Both share one read position, hence the rewind before reading.
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0) {
            ::close(own);
        }
        // A folder that cannot be listed looks empty to the caller; in removeTreeAt() its removal
        // then fails if it still has entries.
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(listing);
    return names;
}

bool FileSystem::removeTreeAt(int dir, const QByteArray& name) {
    struct stat status {};
    if (::fstatat(dir, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(status.st_mode)) {
        return current().unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    }
    // If the name became a link after the look above, O_NOFOLLOW makes this open fail instead of
    // leading elsewhere.
    const int folder = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    bool whole = true;
    for (const QByteArray& child : namesIn(folder)) {
        whole = removeTreeAt(folder, child) && whole;
    }
    ::close(folder);
    // The folder goes after its children, as only an empty one can be removed.
    return (current().unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && whole;
}

bool FileSystem::makePath(const QString& path) {
    // An absolute path without "..", or doubled slashes lets each step up be a cut at the last
    // slash.
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    struct stat status {};
    if (::stat(QFile::encodeName(clean).constData(), &status) == 0) {
        return S_ISDIR(status.st_mode);
    }
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // For a missing "/a/b" this makes "/a" first; there the slash is at 0, which ends the
    // recursion.
    if (slash > 0 && !makePath(clean.left(slash))) {
        return false;
    }
    // EEXIST covers a folder that another process made since the stat(); the umask narrows the
    // mode 0777.
    return current().mkdir(QFile::encodeName(clean), 0777) == 0 || errno == EEXIST;
}

void FileSystem::syncFolder(const QString& path) {
    const int fd = current().open(QFile::encodeName(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        current().fsync(fd);
        ::close(fd);
    }
}
