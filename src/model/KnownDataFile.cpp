#include "model/KnownDataFile.h"

namespace {

QString arrivedReason(const QString& path) {
    return QStringLiteral("«%1» появился или сменился после того, как программа его прочитала или записала; "
                          "поверх непрочитанного файла она не пишет")
        .arg(path);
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
    return arrivedReason(m_path);
}

Result<Ok, QString> KnownDataFile::replace(const Writer& write, const QByteArray& bytes) {
    // A hint, and the one look that sees a rewrite in place by its change time: the swap below
    // changes that time itself.
    if (Result<Ok, QString> may = mayReplace(); !may) {
        return may;
    }
    setWriting(true);
    const std::optional<FileIdentity> known = this->known();
    // What the rename swapped out goes only when it is the file known; anything else came meanwhile.
    const DurableFile::MayRemove isKnown = [&known](const FileIdentity& displaced, bool swapped) {
        return known && (swapped ? known->sameWrite(displaced) : *known == displaced);
    };
    const Result<DurableFile::Replaced, QString> written = write(m_path, bytes, isKnown);
    const std::lock_guard lock(m_mutex);
    m_writing = false;
    if (!written) {
        return written.error();
    }
    const DurableFile::Replaced& replaced = written.value();
    if (replaced.written) {
        m_known = replaced.written;
    }
    if (!replaced.keptAs.isEmpty()) {
        return QStringLiteral("на место «%1» во время сохранения встал другой файл; он сохранён как «%2»")
            .arg(m_path, replaced.keptAs);
    }
    if (!replaced.written) {
        return arrivedReason(m_path);
    }
    return Ok{};
}
