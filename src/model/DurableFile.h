#pragma once

// Files written so that a crash or a failure leaves either the old file or the whole new one: the
// content goes into a temporary file beside the target, is flushed to disk and renamed over the
// target, and then the folder is flushed too.

#include "model/FileIdentity.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFile;

namespace DurableFile {

// Fills the temporary file at the path it is given; the error is the Russian reason.
using PathFiller = std::function<Result<Ok, QString>(const QString& temporaryPath)>;
// Writes into the open temporary file.
using FileFiller = std::function<Result<Ok, QString>(QFile& temporary)>;

// The new file keeps the mode of the file it replaces (a link is written through to its target, and a
// link whose target is missing or that loops is refused with danglingLinkReason());
// a new file gets the default mode. On failure the temporary file is gone and the target is as it
// was; the error is the filler's reason or the Russian reason of the failed step.
[[nodiscard]] Result<Ok, QString> writeByPath(const QString& path, const PathFiller& fill);
[[nodiscard]] Result<Ok, QString> write(const QString& path, const FileFiller& fill);
[[nodiscard]] Result<Ok, QString> write(const QString& path, const QByteArray& bytes);

// What a checked replacement did with the file that stood at the path when the new one took its place.
struct Replaced {
    // The new file as it stands at the path, proved by the descriptor that wrote it; absent when the
    // file that stood there was not to go and was put back (the new one is gone then).
    std::optional<FileIdentity> written;
    // Where a file that stood at the path, was not to go and could not be put back, is kept; else empty.
    QString keptAs;
};
// Whether the file standing at the path may be removed: looked at just before the swap, and again
// once swapped out (`swapped`: the swap has set its change time anew, so only the rest tells).
using MayRemove = std::function<bool(const FileIdentity& displaced, bool swapped)>;

// Writes `bytes` as write() does, but takes the path by an exchange of names, so that nothing standing
// there at that moment is replaced unseen: what was swapped out is removed only when `mayRemove` says
// so, and put back otherwise; one it refuses just before the swap stays, and nothing is written. Where the
// file system has no exchange, what stands at the path is moved aside under a name of its own and the new
// file is linked in, which never replaces either. On failure the target is as it was.
[[nodiscard]] Result<Replaced, QString> replace(const QString& path, const QByteArray& bytes,
                                                const MayRemove& mayRemove);

// Why a link to nowhere is neither read nor replaced.
QString danglingLinkReason();

// Removes the temporary files that writes of `path` left behind when their process ended midway; only
// whoever alone writes the file may call it. Returns how many were removed.
int removeTemporaries(const QString& path);

} // namespace DurableFile
