#include "FaultyFileSystem.h"

#include <cerrno>

FaultyFileSystem::FaultyFileSystem(int at, Fault fault)
    : m_at(at)
    , m_fault(fault) {}

bool FaultyFileSystem::strikes() {
    const int n = ++m_count;
    if (n == m_at || (m_fault == Fault::Stop && n > m_at)) {
        errno = EIO;
        return true;
    }
    return false;
}

int FaultyFileSystem::open(const QByteArray& path, int flags, mode_t mode) {
    return strikes() ? -1 : FileSystem::open(path, flags, mode);
}

ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
    return strikes() ? -1 : FileSystem::write(fd, data, size);
}

int FaultyFileSystem::fsync(int fd) {
    return strikes() ? -1 : FileSystem::fsync(fd);
}

int FaultyFileSystem::fchmod(int fd, mode_t mode) {
    return strikes() ? -1 : FileSystem::fchmod(fd, mode);
}

int FaultyFileSystem::flock(int fd, int operation) {
    return strikes() ? -1 : FileSystem::flock(fd, operation);
}

int FaultyFileSystem::rename(const QByteArray& from, const QByteArray& to) {
    return strikes() ? -1 : FileSystem::rename(from, to);
}

int FaultyFileSystem::unlink(const QByteArray& path) {
    return strikes() ? -1 : FileSystem::unlink(path);
}

int FaultyFileSystem::mkdir(const QByteArray& path, mode_t mode) {
    return strikes() ? -1 : FileSystem::mkdir(path, mode);
}

int FaultyFileSystem::rmdir(const QByteArray& path) {
    return strikes() ? -1 : FileSystem::rmdir(path);
}

const char* faultName(FaultyFileSystem::Fault fault) {
    return fault == FaultyFileSystem::Fault::Fail ? "the operation fails" : "the process stops there";
}
