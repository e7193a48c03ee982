#pragma once

// Zip archives of folder trees, with libzip in process.

#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ZipArchive {

struct Error {
    enum class Kind {
        Tool,        // not a zip, unreadable, cannot be written
        UnsafeEntry, // an entry that would land outside the target folder
    };
    Kind kind = Kind::Tool;
    QString message;
};

// An extra file given as bytes, stored at the archive's root.
using MemoryFile = QPair<QString, QByteArray>;

// Writes an archive whose root holds the named top-level items of `folder` (folders with all their
// content) and the extra files. An existing file at `archivePath` is replaced, keeping its mode.
[[nodiscard]] Result<Ok, Error> pack(const QString& folder, const QStringList& items,
                                     const QList<MemoryFile>& extras, const QString& archivePath);

// Unpacks the archive into the existing folder `target`. Every entry is checked before anything is
// written: absolute names, ".." components and symbolic links are refused.
[[nodiscard]] Result<Ok, Error> unpack(const QString& archivePath, const QString& target);

} // namespace ZipArchive
