/*
 * Puts a numbered checkpoint in front of each overridden file operation. An override describes its
 * call in words, passes that to strikes(), and then either returns -1 with errno set or forwards
 * the untouched arguments to FileSystem. A struck operation therefore never reaches the disk, yet
 * it is counted and recorded like the others. The counter and the list live as long as the object,
 * so a run that is to count from 1 needs a new one.
 */
#include "FaultyFileSystem.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// Operations count from 1. With `at` beyond the number of operations nothing fails, and the object
// only records what was done.
FaultyFileSystem::FaultyFileSystem(int at, Fault fault)
    : m_at(at)
    , m_fault(fault) {}

// The copy is taken under the lock, so the caller's list does not change when further operations
// are noted.
QStringList FaultyFileSystem::operations() const {
    const QMutexLocker locker(&m_mutex);
    return m_operations;
}

bool FaultyFileSystem::strikes(const QString& operation) {
    {
        const QMutexLocker locker(&m_mutex);
        m_operations.append(operation);
    }
    // The increment returns the new value, so concurrent calls each get a number of their own.
    const int n = ++m_count;
    // With m_at = 3 and five operations, Fail strikes only the third, while Stop strikes the
    // third, fourth and fifth. Under Stop the cleanup that follows a failure fails too, as after a
    // real crash.
    if (n == m_at || (m_fault == Fault::Stop && n > m_at)) {
        errno = EIO;
        return true;
    }
    return false;
}

int FaultyFileSystem::open(const QByteArray& path, int flags, mode_t mode) {
    return strikes(QStringLiteral("open ") + QString::fromLocal8Bit(path))
               ? -1
               : FileSystem::open(path, flags, mode);
}

// The record holds neither the descriptor nor the size. Each call counts as one operation, so data
// written in several pieces takes several numbers.
ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
    return strikes(QStringLiteral("write")) ? -1 : FileSystem::write(fd, data, size);
}

int FaultyFileSystem::fsync(int fd) {
    return strikes(QStringLiteral("fsync")) ? -1 : FileSystem::fsync(fd);
}

int FaultyFileSystem::fchmod(int fd, mode_t mode) {
    return strikes(QStringLiteral("fchmod")) ? -1 : FileSystem::fchmod(fd, mode);
}

// Locking and unlocking both count, and both are recorded under the same word.
int FaultyFileSystem::flock(int fd, int operation) {
    return strikes(QStringLiteral("flock")) ? -1 : FileSystem::flock(fd, operation);
}

// The space after the word matters when searching: "rename " does not match the "rename-noreplace"
// entries, while "rename" without it does.
int FaultyFileSystem::rename(const QByteArray& from, const QByteArray& to) {
    return strikes(QStringLiteral("rename ") + QString::fromLocal8Bit(from) + QLatin1Char(' ') +
                   QString::fromLocal8Bit(to))
               ? -1
               : FileSystem::rename(from, to);
}

int FaultyFileSystem::renameExchange(const QByteArray& from, const QByteArray& to) {
    return strikes(QStringLiteral("exchange ") + QString::fromLocal8Bit(from) + QLatin1Char(' ') +
                   QString::fromLocal8Bit(to))
               ? -1
               : FileSystem::renameExchange(from, to);
}

int FaultyFileSystem::renameNoReplace(const QByteArray& from, const QByteArray& to) {
    return strikes(QStringLiteral("rename-noreplace ") + QString::fromLocal8Bit(from) + QLatin1Char(' ') +
                   QString::fromLocal8Bit(to))
               ? -1
               : FileSystem::renameNoReplace(from, to);
}

int FaultyFileSystem::link(const QByteArray& from, const QByteArray& to) {
    return strikes(QStringLiteral("link ") + QString::fromLocal8Bit(from) + QLatin1Char(' ') +
                   QString::fromLocal8Bit(to))
               ? -1
               : FileSystem::link(from, to);
}

int FaultyFileSystem::unlink(const QByteArray& path) {
    return strikes(QStringLiteral("unlink ") + QString::fromLocal8Bit(path)) ? -1 : FileSystem::unlink(path);
}

int FaultyFileSystem::mkdir(const QByteArray& path, mode_t mode) {
    return strikes(QStringLiteral("mkdir ") + QString::fromLocal8Bit(path)) ? -1
                                                                            : FileSystem::mkdir(path, mode);
}

int FaultyFileSystem::rmdir(const QByteArray& path) {
    return strikes(QStringLiteral("rmdir ") + QString::fromLocal8Bit(path)) ? -1 : FileSystem::rmdir(path);
}

namespace {

// The path of `name` below the open folder `dir`, as the system tells the folder's.
QString pathAt(int dir, const QByteArray& name) {
    char folder[4096];
    // readlink() adds no terminating NUL, so the returned size sets the length of the text. If the
    // descriptor is not an open one, as with AT_FDCWD, the call fails and the name is recorded as
    // "?/name".
    const ssize_t size =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(dir)).constData(), folder, sizeof folder);
    const QString base = size > 0 ? QFile::decodeName(QByteArray(folder, size)) : QStringLiteral("?");
    return base + QLatin1Char('/') + QFile::decodeName(name);
}

} // namespace

int FaultyFileSystem::openat(int dir, const QByteArray& name, int flags, mode_t mode) {
    // pathAt() asks the system directly, so finding the folder's name takes no operation number.
    return strikes(QStringLiteral("openat ") + pathAt(dir, name))
               ? -1
               : FileSystem::openat(dir, name, flags, mode);
}

int FaultyFileSystem::renameat(int fromDir, const QByteArray& from, int toDir, const QByteArray& to,
                               unsigned flags) {
    // The flags are not recorded: an exchange or a no-replace rename made here also reads as plain
    // "rename ".
    return strikes(QStringLiteral("rename ") + pathAt(fromDir, from) + QLatin1Char(' ') + pathAt(toDir, to))
               ? -1
               : FileSystem::renameat(fromDir, from, toDir, to, flags);
}

int FaultyFileSystem::unlinkat(int dir, const QByteArray& name, int flags) {
    // One system call does both jobs, so the flag picks the word. The entries then start like
    // those of unlink() and rmdir().
    const QString operation = (flags & AT_REMOVEDIR) ? QStringLiteral("rmdir ") : QStringLiteral("unlink ");
    return strikes(operation + pathAt(dir, name)) ? -1 : FileSystem::unlinkat(dir, name, flags);
}

int FaultyFileSystem::mkdirat(int dir, const QByteArray& name, mode_t mode) {
    return strikes(QStringLiteral("mkdir ") + pathAt(dir, name)) ? -1 : FileSystem::mkdirat(dir, name, mode);
}

// Counting from 1 lets the result serve as the `at` of a second run with the same operations. For
// "open /a", "write", "rename /a /b" the prefix "rename " gives 3. An empty part is contained in
// every text, so then the prefix alone decides.
int indexOf(const QStringList& operations, const QString& prefix, const QString& part) {
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (operations[i].startsWith(prefix) && operations[i].contains(part)) {
            return int(i) + 1;
        }
    }
    return 0;
}

const char* faultName(FaultyFileSystem::Fault fault) {
    return fault == FaultyFileSystem::Fault::Fail ? "the operation fails" : "the process stops there";
}
