#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace OutputFile {

// Writes the bytes beside `path`, flushed to disk, and moves them over it once complete, so a
// failure or a crash leaves an existing file as it was. Returns the Russian reason of a failure.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// A command's output file: "OK: " + path on standard output and status 0, or "ОШИБКА: " + the
// reason on standard error and status 1.
int writeCommandOutput(const QString& path, const QByteArray& bytes);

} // namespace OutputFile
