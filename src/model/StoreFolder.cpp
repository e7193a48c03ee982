// The store and the data file at its path: saves only over the file it read or wrote, and taking another.

#include "model/Store.h"

#include "model/DurableFile.h"
#include "model/RecordCoding.h"

#include <QDir>

Store::Arrival Store::lookForArrival() {
    if (m_known.holdsPath()) {
        m_arrivalSeen.reset();
        m_arrived.reset();
        return Arrival::None;
    }
    const std::optional<FileIdentity> now = FileIdentity::at(dataFilePath());
    if (m_arrived && m_arrived->identity == now) {
        const bool read = m_arrived->kind == DataFileRead::Kind::Read;
        return read || m_arrivalSteady.elapsed() >= m_unreadableMs ? Arrival::Ready : Arrival::Changing;
    }
    // Another size or time than at the last look: still being written.
    if (now != m_arrivalSeen) {
        m_arrivalSeen = now;
        m_arrivalSteady.start();
        m_arrived.reset();
        return Arrival::Changing;
    }
    if (m_arrivalSteady.elapsed() < m_steadyMs) {
        return Arrival::Changing;
    }
    DataFileRead read = readDataFile(dataFilePath());
    if (read.changedWhileRead || read.identity != now) {
        m_arrivalSeen.reset();
        return Arrival::Changing;
    }
    const bool whole = read.kind == DataFileRead::Kind::Read;
    m_arrived = std::move(read);
    return whole ? Arrival::Ready : Arrival::Changing;
}

void Store::setArrivalTimes(int steadyMs, int unreadableMs) {
    m_steadyMs = steadyMs;
    m_unreadableMs = unreadableMs;
}

void Store::takeFolderWithoutDataFile() {
    const std::optional<FolderIdentity> now = FolderIdentity::of(m_folder);
    if (now && now != m_folderRead && !existsOrLinks(dataFilePath())) {
        m_folderRead = now;
    }
}

Result<Ok, QString> Store::writeCopy(const QString& name) const {
    QByteArray bytes;
    try {
        bytes = encodeAppData(m_data, PasswordInFile::Omit);
    } catch (const EncodeError& error) {
        return error.message;
    }
    return DurableFile::write(QDir(m_folder).filePath(name), bytes);
}

void Store::reload() {
    m_saveTimer.stop();
    m_saves.dropWaiting();
    m_saves.wait();
    m_folderRead = FolderIdentity::of(m_folder);
    m_canSave = true;
    // What the last look read, while it is the file at the path; else the file read now.
    const bool readAlready = m_arrived && m_arrived->identity == FileIdentity::at(dataFilePath());
    DataFileRead read = readAlready ? std::move(*m_arrived) : readDataFile(dataFilePath());
    m_arrived.reset();
    m_arrivalSeen.reset();
    take(std::move(read));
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
