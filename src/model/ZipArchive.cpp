#include "model/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

#include <memory>

namespace ZipArchive {

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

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

QString reasonText(zip_error_t* error) {
    return reasonText(zip_error_code_zip(error), zip_error_strerror(error));
}

Error toolError(const QString& text) {
    return Error{Error::Kind::Tool, text};
}

Error packError(const QString& archivePath, const QString& reason) {
    return toolError(QStringLiteral("Не удалось создать архив «%1»: %2").arg(archivePath, reason));
}

Error unpackError(const QString& archivePath, const QString& reason) {
    return toolError(QStringLiteral("Не удалось распаковать архив «%1»: %2").arg(archivePath, reason));
}

// Unix mode bits as zip's external attributes hold them.
zip_uint32_t unixAttributes(mode_t type, QFileDevice::Permissions permissions) {
    mode_t mode = type;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission)) {
            mode |= bit;
        }
    }
    return static_cast<zip_uint32_t>(mode) << 16;
}

class Packer {
public:
    Packer(zip_t* archive, const QString& archivePath)
        : m_archive(archive)
        , m_archivePath(archivePath) {}

    Result<Ok, Error> addItem(const QFileInfo& info, const QString& name) {
        // A linked folder could lead out of the data folder or into a loop; linked files are taken
        // by their content.
        if (info.isDir() && !info.isSymLink()) {
            return addFolder(info, name);
        }
        if (info.isFile()) {
            return addFile(info, name);
        }
        return Ok{};
    }

    Result<Ok, Error> addBytes(const QString& name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(m_archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source) {
            return failure();
        }
        const zip_int64_t index =
            zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return failure();
        }
        zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         (S_IFREG | 0644) << 16);
        return Ok{};
    }

private:
    Result<Ok, Error> addFolder(const QFileInfo& info, const QString& name) {
        const zip_int64_t index = zip_dir_add(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            return failure();
        }
        setAttributes(index, S_IFDIR, info);
        const QDir folder(info.absoluteFilePath());
        const QFileInfoList children = folder.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children) {
            Result<Ok, Error> added = addItem(child, name + QLatin1Char('/') + child.fileName());
            if (!added) {
                return added;
            }
        }
        return Ok{};
    }

    Result<Ok, Error> addFile(const QFileInfo& info, const QString& name) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_file_create(QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1, &error);
        if (!source) {
            const QString reason = reasonText(&error);
            zip_error_fini(&error);
            return packError(m_archivePath, QStringLiteral("«%1»: %2").arg(info.absoluteFilePath(), reason));
        }
        const zip_int64_t index =
            zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return failure();
        }
        setAttributes(index, S_IFREG, info);
        return Ok{};
    }

    void setAttributes(zip_int64_t index, mode_t type, const QFileInfo& info) {
        zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         unixAttributes(type, info.permissions()));
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) {
            zip_file_set_mtime(m_archive, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
        }
    }

    Error failure() const { return packError(m_archivePath, reasonText(zip_get_error(m_archive))); }

    zip_t* m_archive;
    QString m_archivePath;
};

ZipHandle openArchive(const QString& path, int flags, QString* reason) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *reason = reasonText(&error);
        zip_error_fini(&error);
    }
    return ZipHandle(archive);
}

bool isLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) < 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

bool isSafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

QString entryName(zip_t* archive, zip_uint64_t index) {
    const char* raw = zip_get_name(archive, index, 0);
    return raw ? QString::fromUtf8(raw) : QString();
}

Result<Ok, Error> checkEntries(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = entryName(archive, zip_uint64_t(i));
        if (!isSafeName(name)) {
            return Error{Error::Kind::UnsafeEntry, QStringLiteral("недопустимое имя «%1»").arg(name)};
        }
        if (isLink(archive, zip_uint64_t(i))) {
            return Error{Error::Kind::UnsafeEntry, QStringLiteral("символьная ссылка «%1»").arg(name)};
        }
    }
    return Ok{};
}

Result<Ok, Error> extractFile(zip_t* archive, zip_uint64_t index, const QString& path,
                              const QString& archivePath) {
    EntryHandle entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        return unpackError(archivePath, reasonText(zip_get_error(archive)));
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return unpackError(archivePath, QStringLiteral("«%1»: %2").arg(path, out.errorString()));
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (read < 0) {
            return unpackError(archivePath, reasonText(zip_file_get_error(entry.get())));
        }
        if (read == 0) {
            break;
        }
        if (out.write(buffer.constData(), read) != read) {
            return unpackError(archivePath, QStringLiteral("«%1»: %2").arg(path, out.errorString()));
        }
    }
    if (!out.flush()) {
        return unpackError(archivePath, QStringLiteral("«%1»: %2").arg(path, out.errorString()));
    }
    return Ok{};
}

Result<Ok, Error> extractEntry(zip_t* archive, zip_uint64_t index, const QDir& target,
                               const QString& archivePath) {
    const QString name = entryName(archive, index);
    const QString path = QDir::cleanPath(target.absoluteFilePath(name));
    const bool isFolder = name.endsWith(QLatin1Char('/'));
    const QString folder = isFolder ? path : QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return unpackError(archivePath, QStringLiteral("не удалось создать каталог «%1»").arg(folder));
    }
    return isFolder ? Result<Ok, Error>(Ok{}) : extractFile(archive, index, path, archivePath);
}

// libzip removes an archive left without entries; an empty folder still gets a valid, empty zip.
Result<Ok, Error> writeEmptyArchive(const QString& archivePath) {
    static const char endOfDirectory[22] = {'P', 'K', 5, 6};
    QFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(endOfDirectory, sizeof endOfDirectory) != sizeof endOfDirectory) {
        return packError(archivePath, file.errorString());
    }
    return Ok{};
}

} // namespace

Result<Ok, Error> pack(const QString& folder, const QStringList& items, const QList<MemoryFile>& extras,
                       const QString& archivePath) {
    QString reason;
    ZipHandle archive = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE, &reason);
    if (!archive) {
        return packError(archivePath, reason);
    }
    Packer packer(archive.get(), archivePath);
    const QDir root(folder);
    for (const QString& item : items) {
        Result<Ok, Error> added = packer.addItem(QFileInfo(root.absoluteFilePath(item)), item);
        if (!added) {
            return added;
        }
    }
    for (const MemoryFile& extra : extras) {
        Result<Ok, Error> added = packer.addBytes(extra.first, extra.second);
        if (!added) {
            return added;
        }
    }
    const bool empty = zip_get_num_entries(archive.get(), 0) == 0;
    if (zip_close(archive.get()) < 0) {
        return packError(archivePath, reasonText(zip_get_error(archive.get())));
    }
    archive.release();
    return empty ? writeEmptyArchive(archivePath) : Result<Ok, Error>(Ok{});
}

Result<Ok, Error> unpack(const QString& archivePath, const QString& target) {
    QString reason;
    ZipHandle archive = openArchive(archivePath, ZIP_RDONLY, &reason);
    if (!archive) {
        return unpackError(archivePath, reason);
    }
    Result<Ok, Error> checked = checkEntries(archive.get());
    if (!checked) {
        return checked;
    }
    const QDir root(target);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Result<Ok, Error> extracted = extractEntry(archive.get(), zip_uint64_t(i), root, archivePath);
        if (!extracted) {
            return extracted;
        }
    }
    return Ok{};
}

} // namespace ZipArchive
