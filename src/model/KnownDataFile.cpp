#include "model/KnownDataFile.h"

#include "model/RegularFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// The file at the path holds exactly these bytes, and stood still while it was read: its identity then.
std::optional<FileIdentity> identityHolding(const QString& path, const QByteArray& bytes) {
    QFile file;
    if (!openRegularFile(file, path)) {
        return std::nullopt;
    }
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0 || qint64(opened.st_size) != bytes.size()) {
        return std::nullopt;
    }
    const FileIdentity before = FileIdentity::of(opened);
    if (file.readAll() != bytes || FileIdentity::at(path) != before) {
        return std::nullopt;
    }
    return before;
}

} // namespace

KnownDataFile::KnownDataFile(QString path)
    : m_path(std::move(path)) {}

void KnownDataFile::setWriting(bool writing) {
    const std::lock_guard lock(m_mutex);
    m_writing = writing;
}

void KnownDataFile::know(const std::optional<FileIdentity>& identity) {
    const std::lock_guard lock(m_mutex);
    m_known = identity;
}

std::optional<FileIdentity> KnownDataFile::known() const {
    const std::lock_guard lock(m_mutex);
    return m_known;
}

bool KnownDataFile::holdsPath() const {
    const std::optional<FileIdentity> now = FileIdentity::at(m_path);
    const std::lock_guard lock(m_mutex);
    // While a save replaces the file, the new one at the path is not yet known: no other has come.
    return m_writing || !now || now == m_known;
}

Result<Ok, QString> KnownDataFile::mayReplace() const {
    if (holdsPath()) {
        return Ok{};
    }
    return QStringLiteral("«%1» появился или сменился после того, как программа его прочитала или записала; "
                          "поверх непрочитанного файла она не пишет")
        .arg(m_path);
}

Result<Ok, QString> KnownDataFile::replace(const Writer& write, const QByteArray& bytes) {
    if (Result<Ok, QString> may = mayReplace(); !may) {
        return may;
    }
    setWriting(true);
    Result<Ok, QString> written = write(m_path, bytes);
    // Only the file just written is known: one renamed in meanwhile is not, and the next save is
    // refused for it.
    const std::optional<FileIdentity> identity = written ? identityHolding(m_path, bytes) : std::nullopt;
    const std::lock_guard lock(m_mutex);
    m_writing = false;
    if (identity) {
        m_known = identity;
    }
    return written;
}
