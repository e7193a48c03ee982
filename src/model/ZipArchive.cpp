/*
 * Packs items of a folder into a zip archive and unpacks such archives under limits on names,
 * sizes and entry count. Packing writes to a temporary path handed out by DurableFile, with Packer
 * walking the folders and passing each entry to Zip::Writer. Unpacking first checks the whole
 * entry list and writes nothing until it passes, then extracts entries in order. Stated sizes are
 * checked in the first pass, and the bytes really produced are counted in the second, through a
 * shared Written. The first failure ends either operation, and files already unpacked stay in the
 * target.
 */
#include "model/ZipArchive.h"

#include "model/DurableFile.h"
#include "model/FileSystem.h"
#include "model/SizeText.h"
#include "model/SystemReason.h"
#include "model/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ZipArchive {

namespace {

Error toolError(const QString& text) {
    return Error{Error::Kind::Tool, text};
}

Error packError(const QString& archivePath, const QString& reason) {
    return toolError(QStringLiteral("Не удалось создать архив «%1»: %2").arg(archivePath, reason));
}

Error unpackError(const QString& archivePath, const QString& reason) {
    return toolError(QStringLiteral("Не удалось распаковать архив «%1»: %2").arg(archivePath, reason));
}

using SizeText::megabytes;
using SizeText::megabytesRoundedUp;

Error tooLarge(const QString& name, quint64 limit) {
    return Error{
        Error::Kind::TooLarge,
        QStringLiteral("элемент «%1» в распакованном виде больше %2 МБ").arg(name, megabytes(limit))};
}

// More than may be written in all: past the cap, or past the room on the disk. `needed`: what the
// entries state they take, when that is what passes the room.
Error beyondBudget(quint64 budget, const QString& archivePath, std::optional<quint64> needed = std::nullopt) {
    // unpackBudget() never returns more than the cap, so a budget equal to it means the cap was
    // the bound, not the disk. With 5 GiB free the budget is 1 GiB and the cap is reported; with
    // 300 MiB free the message speaks of disk space.
    if (budget >= kMaxUnpackedSize) {
        return Error{
            Error::Kind::TooLarge,
            QStringLiteral("в распакованном виде архив больше %1 МБ").arg(megabytes(kMaxUnpackedSize))};
    }
    const QString room = needed ? QStringLiteral("нужно %1 МБ, свободно %2 МБ")
                                      .arg(megabytesRoundedUp(*needed), megabytes(budget))
                                : QStringLiteral("свободно %1 МБ").arg(megabytes(budget));
    return unpackError(archivePath, QStringLiteral("%1: %2").arg(SystemReason::text(ENOSPC), room));
}

// Unix type and mode bits as zip's external attributes hold them.
Zip::Writer::Attributes attributesOf(mode_t type, const QFileInfo& info) {
    mode_t mode = type;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    // Qt's permission flags are translated one by one into mode bits. A regular file its owner may
    // read and write and others may only read starts as 0100000 and ends as 0100644.
    for (const auto& [permission, bit] : bits) {
        if (info.permissions().testFlag(permission)) {
            mode |= bit;
        }
    }
    return {quint32(mode), info.lastModified()};
}

class Packer {
public:
    Packer(Zip::Writer& writer, const QString& archivePath)
        : m_writer(writer)
        , m_archivePath(archivePath) {}

    // `name` is the entry's path inside the archive, with "/" between its parts. Folders recurse
    // through addFolder(), which calls back here for each child.
    Result<Ok, Error> addItem(const QFileInfo& info, const QString& name) {
        // A linked folder could lead out of the data folder or into a loop; linked files are taken
        // by their content.
        if (info.isDir() && !info.isSymLink()) {
            return addFolder(info, name);
        }
        if (info.isFile()) {
            return checked(m_writer.addFile(name, info.absoluteFilePath(), attributesOf(S_IFREG, info)),
                           info.absoluteFilePath());
        }
        // Whatever is left, such as a linked folder, a socket or an item that does not exist, is
        // skipped without an error.
        return Ok{};
    }

    Result<Ok, Error> addBytes(const QString& name, const QByteArray& bytes) {
        // Bytes from memory have no file to take attributes from, so they get a fixed mode of 0644
        // and keep libzip's default time.
        return checked(m_writer.addBytes(name, bytes, Zip::Writer::Attributes{S_IFREG | 0644, std::nullopt}));
    }

private:
    Result<Ok, Error> addFolder(const QFileInfo& info, const QString& name) {
        // The folder gets an entry of its own before its children, so an empty folder is kept too.
        Result<Ok, Error> added = checked(m_writer.addFolder(name, attributesOf(S_IFDIR, info)));
        if (!added) {
            return added;
        }
        // Hidden and system entries are asked for explicitly because Qt leaves them out otherwise.
        // Sorting by name gives a steady entry order.
        const QFileInfoList children =
            QDir(info.absoluteFilePath())
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
        for (const QFileInfo& child : children) {
            added = addItem(child, name + QLatin1Char('/') + child.fileName());
            if (!added) {
                return added;
            }
        }
        return Ok{};
    }

    // Turns a Zip error into this module's error; `source`, when given, names the file on disk
    // that the step was about.
    Result<Ok, Error> checked(const Result<Ok, Zip::Error>& step, const QString& source = QString()) const {
        if (step) {
            return Ok{};
        }
        const QString reason = step.error().reason;
        return packError(m_archivePath,
                         source.isEmpty() ? reason : QStringLiteral("«%1»: %2").arg(source, reason));
    }

    Zip::Writer& m_writer;
    QString m_archivePath;
};

// `path` is where the archive is really written, while `archivePath` serves only the messages, so
// the user sees the final name and not the temporary one.
Result<Ok, Error> packInto(const QString& path, const QString& folder, const QStringList& items,
                           const QList<MemoryFile>& extras, const QString& archivePath) {
    Result<Zip::Writer, Zip::Error> writer = Zip::Writer::toFile(path);
    if (!writer) {
        return packError(archivePath, writer.error().reason);
    }
    Packer packer(writer.value(), archivePath);
    const QDir root(folder);
    for (const QString& item : items) {
        Result<Ok, Error> added = packer.addItem(QFileInfo(root.absoluteFilePath(item)), item);
        if (!added) {
            return added;
        }
    }
    // Extras come after the items, so an extra with the name of a packed file replaces that entry.
    for (const MemoryFile& extra : extras) {
        Result<Ok, Error> added = packer.addBytes(extra.first, extra.second);
        if (!added) {
            return added;
        }
    }
    // The packed files are read only now, so one that was removed or became unreadable after it
    // was added fails here.
    Result<Ok, Zip::Error> finished = writer.value().finish();
    if (!finished) {
        return packError(archivePath, finished.error().reason);
    }
    return Ok{};
}

// Looks only at the first two characters: "c:x.txt" matches, "ab:c" and "1:x" do not.
bool isDriveLetter(const QString& name) {
    return name.size() >= 2 && name[1] == QLatin1Char(':') &&
           ((name[0] >= QLatin1Char('A') && name[0] <= QLatin1Char('Z')) ||
            (name[0] >= QLatin1Char('a') && name[0] <= QLatin1Char('z')));
}

// Qt takes a leading ":" for its resources and, elsewhere, "C:" for a drive and "\" for a separator.
bool isSafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char(':')) ||
        isDriveLetter(name) || name.contains(QLatin1Char('\\'))) {
        return false;
    }
    // Compares whole components, so "a/../b" is refused while "a..b" is allowed.
    return !name.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString entryPath(const QDir& target, const QString& name) {
    // Cleaning folds different spellings of one place together: "docs/", "docs" and "./docs" all
    // give the same path. The duplicate check relies on this.
    return QDir::cleanPath(target.absoluteFilePath(name));
}

bool isInside(const QString& path, const QDir& target) {
    const QString root = QDir::cleanPath(target.absolutePath());
    // The added slash keeps a sibling with the same beginning out: for the root "/tmp/out",
    // "/tmp/out/a" is inside and "/tmp/outer/a" is not.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// What may be written in all: the cap, or less where the disk has less room.
quint64 unpackBudget(const QDir& target) {
    const QStorageInfo storage(target.absolutePath());
    // -1 marks free space that could not be found out, which leaves only the cap. It is tested
    // before the cast to unsigned, where it would turn into a huge number.
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    return available < 0 ? kMaxUnpackedSize : std::min(kMaxUnpackedSize, quint64(available));
}

Result<Ok, Error> checkEntries(const Zip::Reader& reader, const QDir& target, const SizeLimit& limit,
                               const QString& archivePath) {
    if (reader.count() > kMaxEntries) {
        return Error{Error::Kind::TooLarge,
                     QStringLiteral("в архиве больше %1 элементов").arg(QString::number(kMaxEntries))};
    }
    // Two entries of one place: which one is unpacked would depend on the reader.
    QSet<QString> places;
    quint64 stated = 0;
    for (qint64 i = 0; i < reader.count(); ++i) {
        const QString name = reader.name(i);
        if (!isSafeName(name) || !isInside(entryPath(target, name), target)) {
            return Error{Error::Kind::UnsafeEntry, QStringLiteral("недопустимое имя «%1»").arg(name)};
        }
        // Places are compared rather than names, so "a/b" and "a//b" count as the same entry.
        const QString place = entryPath(target, name);
        if (places.contains(place)) {
            return Error{Error::Kind::UnsafeEntry, QStringLiteral("имя «%1» встречается дважды").arg(name)};
        }
        places.insert(place);
        if (reader.isLink(i)) {
            return Error{Error::Kind::UnsafeEntry, QStringLiteral("символьная ссылка «%1»").arg(name)};
        }
        // A size the archive does not state arrives as 0 and passes here; extractFile() still
        // holds the real bytes to the limit.
        if (reader.statedSize(i) > limit(name)) {
            return tooLarge(name, limit(name));
        }
        stated += reader.statedSize(i);
    }
    const quint64 budget = unpackBudget(target);
    return stated > budget ? Result<Ok, Error>(beyondBudget(budget, archivePath, stated))
                           : Result<Ok, Error>(Ok{});
}

// What was really written so far, against what may be written in all.
struct Written {
    quint64 bytes = 0;
    quint64 budget = 0;
};

Result<Ok, Error> extractFile(const Zip::Reader& reader, qint64 index, const QString& path, quint64 limit,
                              Written& total, const QString& archivePath) {
    errno = 0;
    // An existing file is overwritten. The mode is 0666 less the umask; the one stored in the
    // archive is not applied.
    const int out =
        FileSystem::current().open(QFile::encodeName(path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return unpackError(archivePath, QStringLiteral("«%1»: %2").arg(path, SystemReason::text(errno)));
    }
    // Cannot wrap around: each read is capped by what is left, so the bytes counted never exceed
    // the budget.
    const quint64 left = total.budget - total.bytes;
    bool written = true;
    quint64 size = 0;
    // Cleared so that a write that falls short without setting errno is not explained by an old
    // code.
    errno = 0;
    const Result<Ok, Zip::Error> read =
        reader.read(index, std::min(limit, left), [out, &written, &size](QByteArrayView piece) {
            written = FileSystem::writeAll(out, piece.data(), piece.size());
            size += quint64(piece.size());
            return written;
        });
    // Saved before close(), which may set errno itself.
    const int writeError = errno;
    ::close(out);
    // Checked before `read`, because a sink that stops early makes read() return success even
    // though the write failed.
    if (!written) {
        return unpackError(archivePath,
                           QStringLiteral("«%1»: %2").arg(path, SystemReason::ofShortWrite(writeError)));
    }
    total.bytes += size;
    if (!read) {
        if (read.error().kind != Zip::Error::Kind::TooLarge) {
            return unpackError(archivePath, read.error().reason);
        }
        // The tighter bound is the one that was hit. With a limit of 50 MB and 20 MB left the
        // budget is blamed; with 20 and 50, or when both are equal, the entry's own limit is.
        return limit <= left ? tooLarge(reader.name(index), limit) : beyondBudget(total.budget, archivePath);
    }
    return Ok{};
}

Result<Ok, Error> extractEntry(const Zip::Reader& reader, qint64 index, const QDir& target, quint64 limit,
                               Written& total, const QString& archivePath) {
    const QString name = reader.name(index);
    const QString path = entryPath(target, name);
    const bool isFolder = name.endsWith(QLatin1Char('/'));
    // A file's parent folder is created as well, since an archive may hold "a/b.txt" without an
    // entry for "a/".
    const QString folder = isFolder ? path : QFileInfo(path).absolutePath();
    if (!FileSystem::makePath(folder)) {
        return unpackError(archivePath, QStringLiteral("не удалось создать каталог «%1»").arg(folder));
    }
    return isFolder ? Result<Ok, Error>(Ok{}) : extractFile(reader, index, path, limit, total, archivePath);
}

} // namespace

Result<Ok, Error> pack(const QString& folder, const QStringList& items, const QList<MemoryFile>& extras,
                       const QString& archivePath) {
    // The callback can hand back only a text, so the full error, with its kind, is kept here. It
    // is returned first below; otherwise its message would be wrapped in packError() a second
    // time.
    std::optional<Error> packFailure;
    const Result<Ok, QString> written =
        DurableFile::writeByPath(archivePath, [&](const QString& temporary) -> Result<Ok, QString> {
            Result<Ok, Error> packed = packInto(temporary, folder, items, extras, archivePath);
            if (!packed) {
                packFailure = packed.error();
                return packed.error().message;
            }
            return Ok{};
        });
    if (packFailure) {
        return *packFailure;
    }
    // With no packing error recorded, the failure came from DurableFile's own work on the file.
    if (!written) {
        return packError(archivePath, written.error());
    }
    return Ok{};
}

Result<Ok, Error> unpack(const QString& archivePath, const QString& target, const SizeLimit& limit) {
    Result<Zip::Reader, Zip::Error> reader = Zip::Reader::open(archivePath);
    if (!reader) {
        return unpackError(archivePath, reader.error().reason);
    }
    const QDir root(target);
    Result<Ok, Error> checked = checkEntries(reader.value(), root, limit, archivePath);
    if (!checked) {
        return checked;
    }
    // Free space is measured once more here and then stays fixed; from now on the budget is used
    // up by counting written bytes, not by asking the disk again.
    Written total{0, unpackBudget(root)};
    for (qint64 i = 0; i < reader.value().count(); ++i) {
        Result<Ok, Error> extracted =
            extractEntry(reader.value(), i, root, limit(reader.value().name(i)), total, archivePath);
        if (!extracted) {
            return extracted;
        }
    }
    return Ok{};
}

} // namespace ZipArchive
