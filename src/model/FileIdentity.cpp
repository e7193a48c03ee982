/*
 * Builds a file's identity from its stat record, so that two looks at a path can be compared.
 */
#include "model/FileIdentity.h"

#include <QFile>

std::optional<FileIdentity> FileIdentity::at(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // stat() fails on a link to nowhere; lstat() then describes the link itself.
    if (::stat(name.constData(), &status) != 0 && ::lstat(name.constData(), &status) != 0) {
        return std::nullopt;
    }
    return of(status);
}

FileIdentity FileIdentity::of(const struct stat& status) {
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return FileIdentity{status.st_dev, status.st_ino, qint64(status.st_size),
                        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                        qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

bool existsOrLinks(const QString& path) {
    return FileIdentity::at(path).has_value();
}
