#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

// Which folder a path leads to now: its device and inode, links followed. Another folder put at the
// path (a stick mounted over it, a link that finds its target) has another identity.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderIdentity&) const = default;

    // Absent when nothing reachable at the path is a folder.
    static std::optional<FolderIdentity> of(const QString& path);
};
