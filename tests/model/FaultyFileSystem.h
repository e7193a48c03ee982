#pragma once

// A file system for tests that fails, or stops, the Nth file operation of what runs while it is in use.

#include "model/FileSystem.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

class FaultyFileSystem : public FileSystem {
public:
    enum class Fault {
        Fail, // the Nth operation fails with an I/O error, the others work
        Stop  // the Nth and every later one fail without touching the disk: the disk stays as a
              // crash at that operation leaves it
    };
    FaultyFileSystem(int at, Fault fault);

    // Whether the operation reached its Nth file operation.
    bool struck() const { return m_count.load() >= m_at; }
    int count() const { return m_count.load(); }
    // Every operation so far, in order: "rename FROM TO", "unlink PATH", "write", …; those below an open
    // folder name it by its path: "renameat /data/a /data/.x/a".
    QStringList operations() const;

    int open(const QByteArray& path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int fchmod(int fd, mode_t mode) override;
    int flock(int fd, int operation) override;
    int rename(const QByteArray& from, const QByteArray& to) override;
    int renameExchange(const QByteArray& from, const QByteArray& to) override;
    int renameNoReplace(const QByteArray& from, const QByteArray& to) override;
    int link(const QByteArray& from, const QByteArray& to) override;
    int unlink(const QByteArray& path) override;
    int mkdir(const QByteArray& path, mode_t mode) override;
    int rmdir(const QByteArray& path) override;
    int openat(int dir, const QByteArray& name, int flags, mode_t mode) override;
    int renameat(int fromDir, const QByteArray& from, int toDir, const QByteArray& to,
                 unsigned flags) override;
    int unlinkat(int dir, const QByteArray& name, int flags) override;
    int mkdirat(int dir, const QByteArray& name, mode_t mode) override;

private:
    // Counts and notes the operation; true, with errno set, when it is to fail.
    bool strikes(const QString& operation);

    const int m_at;
    const Fault m_fault;
    std::atomic<int> m_count{0};
    mutable QMutex m_mutex;
    QStringList m_operations;
};

// The index (from 1) of the first operation that starts with `prefix` and contains `part`; 0 if none.
int indexOf(const QStringList& operations, const QString& prefix, const QString& part = {});

// Both kinds of fault, for the tables of the loops.
inline const QList<FaultyFileSystem::Fault> kBothFaults{FaultyFileSystem::Fault::Fail,
                                                        FaultyFileSystem::Fault::Stop};
const char* faultName(FaultyFileSystem::Fault fault);
