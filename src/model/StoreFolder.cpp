// The store and the folder at its path: saves only into the folder it loaded, and taking another.

#include "model/Store.h"

#include "model/DurableFile.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasDataFile(const QString& folder) {
    const QFileInfo info(QDir(folder).filePath(QStringLiteral("data.json")));
    return info.exists() || info.isSymLink();
}

} // namespace

bool Store::holdsFolderRead() const {
    return !folderMoved();
}

std::optional<QString> Store::folderMoved() const {
    return folderMovedFrom(m_folder, m_folderRead);
}

std::optional<QString> Store::folderMovedFrom(const QString& folder,
                                              const std::optional<FolderIdentity>& read) {
    const std::optional<FolderIdentity> now = FolderIdentity::of(folder);
    // Nothing reachable takes no file either; a folder without data.json loses nothing by a save.
    if (!now || now == read || !hasDataFile(folder)) {
        return std::nullopt;
    }
    return QStringLiteral(
               "папка данных «%1» появилась или сменилась после запуска, и её data.json программа ещё "
               "не прочитала")
        .arg(folder);
}

void Store::takeFolderWithoutDataFile() {
    const std::optional<FolderIdentity> now = FolderIdentity::of(m_folder);
    if (now && now != m_folderRead && !hasDataFile(m_folder)) {
        m_folderRead = now;
    }
}

std::optional<QString> Store::writeCopy(const QString& name) const {
    QByteArray bytes;
    try {
        bytes = encodeAppData(m_data, PasswordInFile::Omit);
    } catch (const EncodeError& error) {
        return error.message;
    }
    const Result<Ok, QString> written = DurableFile::write(QDir(m_folder).filePath(name), bytes);
    if (!written) {
        return written.error();
    }
    return std::nullopt;
}

void Store::reload() {
    m_saveTimer.stop();
    m_saves.dropWaiting();
    m_saves.wait();
    m_folderRead = FolderIdentity::of(m_folder);
    m_canSave = true;
    load();
    // Everything is new; the payments are compared with what the observers saw last.
    Touched touched = applyChange([] {});
    touched.records = StoreChange::everything();
    dropIndices(touched.records);
    if (m_recordsSeen) {
        m_recordsSeen.emplace(m_data);
    }
    touch(touched);
    // The data file holds what was just read: nothing to save.
    m_saveTimer.stop();
    m_changesAtLoad = m_savedChanges = m_changes;
    m_saveError.clear();
}

void Store::adoptFolder() {
    const std::optional<FolderIdentity> before = m_folderRead;
    takeFolderWithoutDataFile();
    if (m_folderRead != before && hasUnsavedChanges() && m_canSave && m_saving == Saving::Allowed) {
        m_saveTimer.start();
    }
}
