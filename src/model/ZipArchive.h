#pragma once

// Zip archives of folder trees.

#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace ZipArchive {

struct Error {
    enum class Kind {
        Tool,        // not a zip, unreadable, cannot be written
        UnsafeEntry, // an entry that would land outside the target folder
        TooLarge,    // an entry larger unpacked than its limit
    };
    Kind kind = Kind::Tool;
    QString message;
};

// An extra file given as bytes, stored at the archive's root.
using MemoryFile = QPair<QString, QByteArray>;

// Writes an archive whose root holds the named top-level items of `folder` (folders with all their
// content) and the extra files. It is written beside `archivePath`, flushed to disk and renamed over
// it, so an existing file there stays whole until then and keeps its mode.
[[nodiscard]] Result<Ok, Error> pack(const QString& folder, const QStringList& items,
                                     const QList<MemoryFile>& extras, const QString& archivePath);

// Caps far above any real data folder, so that an archive from someone else cannot fill the disk.
inline constexpr qint64 kMaxEntries = 10000;
inline constexpr quint64 kMaxUnpackedSize = 1024ull * 1024 * 1024;

// The largest unpacked size, in bytes, allowed for the entry of that name.
using SizeLimit = std::function<quint64(const QString& name)>;

// Unpacks the archive into the existing folder `target`, entry by entry in pieces. Every entry is
// checked before anything is written: names that are absolute, hold ".." components or that Qt
// would read as another place (":" resource paths, drive letters, backslashes), symbolic links,
// stated sizes beyond the limit, more than kMaxEntries entries and stated sizes that together pass
// kMaxUnpackedSize or the free space of `target` are refused; so is an entry whose bytes run past its
// limit, or all the bytes really written past those totals. Entries whose local headers disagree with
// the directory (entries that share their bytes) are refused when the archive is opened.
[[nodiscard]] Result<Ok, Error> unpack(const QString& archivePath, const QString& target,
                                       const SizeLimit& limit);

} // namespace ZipArchive
