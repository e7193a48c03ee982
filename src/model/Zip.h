#pragma once

// Reading and writing zip archives: the one place that talks to libzip.

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct zip;
struct zip_source;

namespace Zip {

struct Error {
    enum class Kind {
        Failed,   // libzip or the file system refused
        TooLarge, // an entry gave more bytes than the reader allowed
    };
    Kind kind = Kind::Failed;
    int code = 0;   // libzip's error code, 0 when the failure is not libzip's
    QString reason; // in Russian
};

struct ArchiveCloser {
    void operator()(struct zip* archive) const;
};
using ArchiveHandle = std::unique_ptr<struct zip, ArchiveCloser>;
struct SourceCloser {
    void operator()(struct zip_source* source) const;
};
using SourceHandle = std::unique_ptr<struct zip_source, SourceCloser>;

// An archive opened for reading; entries are numbered from 0.
class Reader {
public:
    // A regular file only; entries whose local headers disagree with the directory are refused, names
    // given twice are not.
    [[nodiscard]] static Result<Reader, Error> open(const QString& path);

    qint64 count() const;
    QString name(qint64 index) const;
    std::optional<qint64> find(const QString& name) const;
    // The unpacked size the archive states; the bytes themselves may differ.
    quint64 statedSize(qint64 index) const;
    bool isLink(qint64 index) const;

    // Hands the unpacked bytes to `sink` piece by piece, never holding the whole entry; `sink`
    // returns false to stop early. More than `limit` bytes fail with Kind::TooLarge.
    using Sink = std::function<bool(QByteArrayView piece)>;
    [[nodiscard]] Result<Ok, Error> read(qint64 index, quint64 limit, const Sink& sink) const;

private:
    explicit Reader(ArchiveHandle archive);
    ArchiveHandle m_archive;
};

// An archive being written, into a file or into memory; nothing is written before finish().
class Writer {
public:
    // A new archive at `path`; finish() replaces whatever is there.
    [[nodiscard]] static Result<Writer, Error> toFile(const QString& path);
    [[nodiscard]] static Result<Writer, Error> inMemory();

    // Unix type and mode bits and the modification time; without them libzip's defaults stay.
    struct Attributes {
        quint32 mode = 0;
        std::optional<QDateTime> modified;
    };

    [[nodiscard]] Result<Ok, Error> addFolder(const QString& name,
                                              const std::optional<Attributes>& attributes);
    // The file is read when the archive is finished.
    [[nodiscard]] Result<Ok, Error> addFile(const QString& name, const QString& sourcePath,
                                            const std::optional<Attributes>& attributes);
    [[nodiscard]] Result<Ok, Error> addBytes(const QString& name, const QByteArray& bytes,
                                             const std::optional<Attributes>& attributes);

    // Writes the archive file; one without entries is still a valid, empty zip.
    [[nodiscard]] Result<Ok, Error> finish();
    // The archive's bytes, for a writer made by inMemory().
    [[nodiscard]] Result<QByteArray, Error> finishToBytes();

private:
    Writer(ArchiveHandle archive, QString path, SourceHandle memory);
    Result<Ok, Error> added(long long index, const std::optional<Attributes>& attributes);
    Result<Ok, Error> close();
    Error failure() const;

    ArchiveHandle m_archive;
    QString m_path;
    SourceHandle m_memory;         // the buffer of an archive in memory
    QList<QByteArray> m_keptBytes; // libzip reads added bytes only on close
    bool m_empty = true;
};

} // namespace Zip
