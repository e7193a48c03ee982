#pragma once

#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// Which file a path leads to now, and how far it was written: device, inode, size, modification and
// change time, links followed (a link to nowhere counts by the link itself). A file renamed over the
// path, or the same file written again (even with its modification time put back), has another identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileIdentity&) const = default;
    // The same file with the same content, its change time aside: a rename sets that time anew.
    bool sameWrite(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }

    // Absent when nothing is at the path, not even a link.
    static std::optional<FileIdentity> at(const QString& path);
    static FileIdentity of(const struct stat& status);
};

// Something is at the path: a file, a folder, or a link (one to nowhere too).
bool existsOrLinks(const QString& path);
