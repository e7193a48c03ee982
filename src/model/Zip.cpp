/*
 * Wraps libzip's C handles in owning Reader and Writer objects and turns each reported failure
 * into an Error with a Russian reason. A Reader is opened once, then asked about entries by index,
 * and unpacks an entry by streaming it in pieces to a sink. A Writer only registers entries at
 * first; their data is read when close() runs, so source files and added bytes have to last until
 * then. Both finishing calls go through close(), which gives up the archive handle on success, so
 * nothing can be added after that.
 */
#include "model/Zip.h"

#include "model/RegularFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace Zip {

namespace {

constexpr zip_uint64_t kPieceSize = 1 << 16;

// Codes listed here get a Russian text; the rest fall back to libzip's own message, passed in by
// the caller.
QString reasonText(int code, const char* fallback) {
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("файл не является zip-архивом");
    case ZIP_ER_NOENT:
        return QStringLiteral("файл не найден");
    case ZIP_ER_OPEN:
        return QStringLiteral("файл не открывается");
    case ZIP_ER_READ:
        return QStringLiteral("ошибка чтения");
    case ZIP_ER_WRITE:
        return QStringLiteral("ошибка записи");
    case ZIP_ER_TMPOPEN:
        return QStringLiteral("не удалось создать временный файл");
    case ZIP_ER_RENAME:
        return QStringLiteral("не удалось переименовать временный файл");
    case ZIP_ER_INCONS:
        return QStringLiteral("архив повреждён");
    case ZIP_ER_CRC:
        return QStringLiteral("неверная контрольная сумма");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("метод сжатия не поддерживается");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("архив зашифрован");
    case ZIP_ER_MEMORY:
        return QStringLiteral("не хватает памяти");
    default:
        return QString::fromUtf8(fallback);
    }
}

Error errorOf(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    return Error{Error::Kind::Failed, code, reasonText(code, zip_error_strerror(error))};
}

Error errorOfCode(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The result is built before zip_error_fini() because libzip's message may live inside the
    // error object; reasonText() copies it into a QString.
    const Error result = errorOf(&error);
    zip_error_fini(&error);
    return result;
}

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// libzip writes no file for an archive without entries; the end record alone is a valid zip.
const char kEmptyArchive[22] = {'P', 'K', 5, 6};

} // namespace

// Discarding drops unsaved changes, so a Writer destroyed before it finishes writes no archive.
// For a Reader it simply closes the file.
void ArchiveCloser::operator()(zip_t* archive) const {
    zip_discard(archive);
}

void SourceCloser::operator()(zip_source_t* source) const {
    zip_source_free(source);
}

Reader::Reader(ArchiveHandle archive)
    : m_archive(std::move(archive)) {}

Result<Reader, Error> Reader::open(const QString& path) {
    QString why;
    const int fd = openRegularDescriptor(path, &why);
    if (fd < 0) {
        return Error{Error::Kind::Failed, 0, why};
    }
    int code = 0;
    // Entries whose local headers disagree with the directory (entries that share their bytes) are
    // refused before anything is read.
    zip_t* archive = zip_fdopen(fd, ZIP_CHECKCONS, &code);
    // The failed attempt has moved the descriptor's offset, so it is set back to the start before
    // libzip reads it again.
    if (!archive && code == ZIP_ER_EXISTS && ::lseek(fd, 0, SEEK_SET) == 0) {
        // A name given twice is left to the caller, which refuses it by its name.
        archive = zip_fdopen(fd, 0, &code);
    }
    // libzip takes over the descriptor only when opening succeeds; after a failure it still has to
    // be closed here.
    if (!archive) {
        ::close(fd);
        return errorOfCode(code);
    }
    return Reader(ArchiveHandle(archive));
}

qint64 Reader::count() const {
    return zip_get_num_entries(m_archive.get(), 0);
}

QString Reader::name(qint64 index) const {
    // A name libzip cannot give becomes an empty string, which ZipArchive's name check then
    // refuses.
    const char* raw = zip_get_name(m_archive.get(), zip_uint64_t(index), 0);
    return raw ? QString::fromUtf8(raw) : QString();
}

std::optional<qint64> Reader::find(const QString& name) const {
    const zip_int64_t index = zip_name_locate(m_archive.get(), name.toUtf8().constData(), 0);
    return index < 0 ? std::nullopt : std::optional<qint64>(index);
}

quint64 Reader::statedSize(qint64 index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size field means something only when its valid bit is set. 0 therefore also stands for
    // "unknown", and a caller that needs a firm bound has to rely on the limit in read().
    if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE)) {
        return 0;
    }
    return stat.size;
}

bool Reader::isLink(qint64 index) const {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive.get(), zip_uint64_t(index), 0, &system, &attributes) < 0) {
        return false;
    }
    // On Unix the upper 16 bits of the attributes hold the file mode: a link with mode 0120777 is
    // stored as 0xA1FF0000, and shifting gives 0xA1FF. Other systems use these bits differently,
    // hence the check of the system first.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

Result<Ok, Error> Reader::read(qint64 index, quint64 limit, const Sink& sink) const {
    EntryHandle entry(zip_fopen_index(m_archive.get(), zip_uint64_t(index), 0));
    if (!entry) {
        return errorOf(zip_get_error(m_archive.get()));
    }
    QByteArray piece(qsizetype(kPieceSize), Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), piece.data(), kPieceSize);
        if (got < 0) {
            // Damage may show up only after earlier pieces went to the sink, so the caller must
            // treat what it has received as incomplete.
            return errorOf(zip_file_get_error(entry.get()));
        }
        if (got == 0) {
            return Ok{};
        }
        // Counting comes before the sink is called, so the sink never gets bytes past the limit.
        // With a limit of 100000, a first piece of 65536 is passed on; a second of 34465 makes
        // 100001 and is dropped whole.
        total += quint64(got);
        if (total > limit) {
            return Error{Error::Kind::TooLarge, 0, QString()};
        }
        // Stopping early counts as success. A sink that stops because of its own failure has to
        // record that itself, as extractFile() does.
        if (!sink(QByteArrayView(piece.constData(), qsizetype(got)))) {
            return Ok{};
        }
    }
}

Writer::Writer(ArchiveHandle archive, QString path, SourceHandle memory)
    : m_archive(std::move(archive))
    , m_path(std::move(path))
    , m_memory(std::move(memory)) {}

Result<Writer, Error> Writer::toFile(const QString& path) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        return errorOfCode(code);
    }
    return Writer(ArchiveHandle(archive), path, nullptr);
}

Result<Writer, Error> Writer::inMemory() {
    zip_error_t error;
    zip_error_init(&error);
    SourceHandle memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    // If opening fails, libzip has not taken the source, and the SourceHandle frees it on return.
    zip_t* archive = memory ? zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        const Error failed = errorOf(&error);
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);
    // The archive releases its source on close; the bytes are read from it afterwards.
    zip_source_keep(memory.get());
    return Writer(ArchiveHandle(archive), QString(), std::move(memory));
}

Error Writer::failure() const {
    // The archive holds the error of its latest failed call, so this must be asked for right after
    // that call.
    return errorOf(zip_get_error(m_archive.get()));
}

// Common end of the add methods: `index` is what libzip returned, negative when the entry was
// refused. Only an accepted entry clears m_empty, on which finish() depends.
Result<Ok, Error> Writer::added(long long index, const std::optional<Attributes>& attributes) {
    if (index < 0) {
        return failure();
    }
    m_empty = false;
    if (attributes) {
        // The mode goes into the upper 16 bits, where isLink() looks for it: 0100644 is 0x81A4 and
        // becomes 0x81A40000.
        zip_file_set_external_attributes(m_archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         attributes->mode << 16);
        if (attributes->modified && attributes->modified->isValid()) {
            zip_file_set_mtime(m_archive.get(), zip_uint64_t(index),
                               time_t(attributes->modified->toSecsSinceEpoch()), 0);
        }
    }
    return Ok{};
}

Result<Ok, Error> Writer::addFolder(const QString& name, const std::optional<Attributes>& attributes) {
    // zip_dir_add() ends the stored name with a slash if it has none, and unpacking recognises
    // folders by that slash.
    return added(zip_dir_add(m_archive.get(), name.toUtf8().constData(), ZIP_FL_ENC_UTF_8), attributes);
}

Result<Ok, Error> Writer::addFile(const QString& name, const QString& sourcePath,
                                  const std::optional<Attributes>& attributes) {
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file_create(QFile::encodeName(sourcePath).constData(), 0, -1, &error);
    if (!source) {
        const Error failed = errorOf(&error);
        zip_error_fini(&error);
        return failed;
    }
    // With ZIP_FL_OVERWRITE a name added again replaces the earlier entry instead of failing.
    const zip_int64_t index =
        zip_file_add(m_archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The archive owns the source only once the entry is added; after a refusal it must be freed
    // here.
    if (index < 0) {
        zip_source_free(source);
    }
    return added(index, attributes);
}

Result<Ok, Error> Writer::addBytes(const QString& name, const QByteArray& bytes,
                                   const std::optional<Attributes>& attributes) {
    // The kept copy shares its data with the caller's array and holds it alive. Growth of the list
    // moves the QByteArray objects but not their data, so the pointer given to libzip stays valid.
    m_keptBytes.append(bytes);
    const QByteArray& kept = m_keptBytes.last();
    zip_source_t* source = zip_source_buffer(m_archive.get(), kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source) {
        return failure();
    }
    const zip_int64_t index =
        zip_file_add(m_archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
    }
    return added(index, attributes);
}

Result<Ok, Error> Writer::close() {
    if (zip_close(m_archive.get()) < 0) {
        return failure();
    }
    // A successful zip_close() has already freed the archive, so the handle is released without
    // running its deleter. After a failure the archive is still open and stays owned.
    m_archive.release();
    m_keptBytes.clear();
    return Ok{};
}

Result<Ok, Error> Writer::finish() {
    const bool empty = m_empty;
    Result<Ok, Error> closed = close();
    if (!closed || !empty) {
        return closed;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(kEmptyArchive, sizeof kEmptyArchive) != sizeof kEmptyArchive) {
        return Error{Error::Kind::Failed, 0, file.errorString()};
    }
    return Ok{};
}

Result<QByteArray, Error> Writer::finishToBytes() {
    Result<Ok, Error> closed = close();
    if (!closed) {
        return closed.error();
    }
    zip_source_t* source = m_memory.get();
    if (zip_source_open(source) < 0) {
        return errorOf(zip_source_error(source));
    }
    QByteArray bytes;
    char piece[kPieceSize];
    zip_int64_t got = 0;
    while ((got = zip_source_read(source, piece, sizeof piece)) > 0) {
        bytes.append(piece, qsizetype(got));
    }
    // The error is taken before the source is closed, as closing may change it; it is returned
    // only if the last read failed.
    const Error failed = errorOf(zip_source_error(source));
    zip_source_close(source);
    if (got < 0) {
        return failed;
    }
    return bytes.isEmpty() ? QByteArray(kEmptyArchive, sizeof kEmptyArchive) : bytes;
}

} // namespace Zip
