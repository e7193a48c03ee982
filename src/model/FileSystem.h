#pragma once

// The file operations through which a save, a restore and a lock take-over change the disk. The real
// system's calls by default; a test puts another in place to fail or stop any one of them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Each returns what the system call returns and sets errno as it does.
    virtual int open(const QByteArray& path, int flags, mode_t mode = 0);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int flock(int fd, int operation);
    virtual int rename(const QByteArray& from, const QByteArray& to);
    // renameat2() with RENAME_EXCHANGE: both names stay, each now leading to the other's file.
    virtual int renameExchange(const QByteArray& from, const QByteArray& to);
    // renameat2() with RENAME_NOREPLACE: fails with EEXIST where something is at `to`.
    virtual int renameNoReplace(const QByteArray& from, const QByteArray& to);
    virtual int link(const QByteArray& from, const QByteArray& to);
    virtual int unlink(const QByteArray& path);
    virtual int mkdir(const QByteArray& path, mode_t mode);
    virtual int rmdir(const QByteArray& path);
    // The same below an open folder `dir`; a name is one step below it, or more.
    virtual int openat(int dir, const QByteArray& name, int flags, mode_t mode = 0);
    // renameat2: `flags` as RENAME_NOREPLACE (0: a plain renameat).
    virtual int renameat(int fromDir, const QByteArray& from, int toDir, const QByteArray& to,
                         unsigned flags = 0);
    virtual int unlinkat(int dir, const QByteArray& name, int flags);
    virtual int mkdirat(int dir, const QByteArray& name, mode_t mode);

    // The one in use.
    static FileSystem& current();

    // Puts `system` in place of the one in use for as long as it lives.
    class Use {
    public:
        explicit Use(FileSystem& system);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        FileSystem* m_previous;
    };

    // Steps made of the operations above, on the one in use.
    // `data` whole, in as many writes as it takes; false with errno set (0 for a short write).
    static bool writeAll(int fd, const char* data, qint64 size);
    // Removes a file, a link or a folder with everything in it; false when something stayed.
    static bool removeTree(const QString& path);
    // The same for the item `name` of the open folder `dir`, never following a link: a link is removed
    // as the link it is, and a folder is entered only by a descriptor opened with O_NOFOLLOW.
    static bool removeTreeAt(int dir, const QByteArray& name);
    // The names in the open folder (without "." and ".."), read through a descriptor of its own.
    static QList<QByteArray> namesIn(int folder);
    // Makes the folder and any missing one above it.
    static bool makePath(const QString& path);
    // Flushes the folder's entries to disk; a failure is ignored, as the data are already in place.
    static void syncFolder(const QString& path);
};
