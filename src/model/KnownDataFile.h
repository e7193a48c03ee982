#pragma once

#include "model/DurableFile.h"
#include "model/FileIdentity.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The data file a store read or last wrote, by its identity, or that there was none; shared by the
// store and its save thread. A save replaces the file only while the one at the path is that file, or
// nothing is there: any other (renamed over it, written in place, arrived in an empty folder) has not
// been read, and is never written over. That is judged before the save and again at its rename, by
// what the rename swapped out.
class KnownDataFile {
public:
    // Writes the bytes whole at the path, removing what stood there only where `mayRemove` says so
    // (DurableFile::replace); the Russian reason when that failed.
    using Writer = std::function<Result<DurableFile::Replaced, QString>(
        const QString& path, const QByteArray& bytes, const DurableFile::MayRemove& mayRemove)>;

    explicit KnownDataFile(QString path);

    const QString& path() const { return m_path; }
    // The file read or written; absent: there was none.
    void know(const std::optional<FileIdentity>& identity);
    std::optional<FileIdentity> known() const;
    // Nothing is at the path, the file known, or the one a save is writing now.
    bool holdsPath() const;
    // Whether the file at the path may be replaced now; why not, when it may not.
    Result<Ok, QString> mayReplace() const;
    // Writes through `write` unless refused, then knows the file written.
    Result<Ok, QString> replace(const Writer& write, const QByteArray& bytes);

private:
    void setWriting(bool writing);

    const QString m_path;
    mutable std::mutex m_mutex;
    std::optional<FileIdentity> m_known;
    // A save is replacing the file.
    bool m_writing = false;
};
