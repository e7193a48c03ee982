#pragma once

// Files written so that a crash or a failure leaves either the old file or the whole new one: the
// content goes into a temporary file beside the target, is flushed to disk and renamed over the
// target, and then the folder is flushed too.

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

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

// Why a link to nowhere is neither read nor replaced.
QString danglingLinkReason();

// Removes the temporary files that writes of `path` left behind when their process ended midway; only
// whoever alone writes the file may call it. Returns how many were removed.
int removeTemporaries(const QString& path);

} // namespace DurableFile
