#pragma once

// Archives of the data folder with a snapshot of the preferences, their check and their restore.

#include "model/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class Store;

namespace Backup {

inline const QString kManualPrefix = QStringLiteral("Зарник-архив");
inline const QString kAutoPrefix = QStringLiteral("Зарник-автоархив");
inline const QString kSafetyPrefix = QStringLiteral("Зарник-перед-восстановлением");

// The largest unpacked entries an archive may hold; larger ones are refused as a bad archive, by
// their stated size before anything is unpacked and by their bytes as they come. "data.json" and
// "defaults.plist" are read whole into memory; a data file of 50 000 invoices takes about 90 MB.
// Everything else (images, photos) only goes to disk, in pieces.
inline constexpr quint64 kMaxDataFileSize = 128ull * 1024 * 1024;
inline constexpr quint64 kMaxDefaultsSize = 16ull * 1024 * 1024;
inline constexpr quint64 kMaxEntrySize = 256ull * 1024 * 1024;

struct BackupError {
    enum class Kind {
        BadArchive,
        Tool,
        NoData,
        FileSystem, // a file or folder could not be listed, copied or removed
    };
    Kind kind = Kind::Tool;
    QString detail;

    static BackupError badArchive(const QString& detail) { return {Kind::BadArchive, detail}; }
    static BackupError tool(const QString& detail) { return {Kind::Tool, detail}; }
    static BackupError noData() { return {Kind::NoData, QString()}; }
    static BackupError fileSystem(const QString& detail) { return {Kind::FileSystem, detail}; }

    // The Russian text shown to the user.
    QString description() const;
};

// The archive folder for the settings' folder text ("~" expanded; empty: Downloads/"Архивы Зарник").
QString resolvedFolder(const QString& folder);

// prefix + "-" + local time as "yyyy-MM-dd-HHmmss" + ".zip".
QString archiveName(const QString& prefix, const QDateTime& when);

// Zips the data folder and the preferences snapshot into a new archive in `folder` (which must
// exist); returns the archive's path. Fails with noData, before writing anything, without "data.json",
// and while a restore's swap is half done, unless this process holds the folder and puts it back.
[[nodiscard]] Result<QString, BackupError> makeArchive(const QString& dataDir, const QString& folder,
                                                       const QString& prefix);

// Unpacks the archive into a new temporary folder and proves that its "data.json" reads as a data
// file; returns that folder, which the caller removes.
[[nodiscard]] Result<QString, BackupError> validateAndExtract(const QString& archive);

// Puts back the swap of a restore that was cut off (a crash, a power cut) and removes what restores
// left in the data folder; only the process that holds the folder calls it. Only what its journal
// proves that restore made is moved, and never through a link; a journal that does not match moves
// nothing and goes, and a folder still holding old items is kept and named. Returns what was found
// and done, in Russian, or nothing when nothing was there; fails when the system refused a move or a
// removal, and then the journal stays for the next start.
[[nodiscard]] Result<std::optional<QString>, BackupError> finishInterruptedRestore(const QString& dataDir);
// Whether a restore left anything in the data folder (a swap cut off, its unpacked items).
bool hasInterruptedRestore(const QString& dataDir);

// Replaces the store's data folder, the preferences and the store's data with the archive's.
// A safety archive of the folder as it was is kept first, with mode 0600, in the automatic-archive
// folder; returns its path.
[[nodiscard]] Result<QString, BackupError> restore(const QString& archive, Store& store);

// The preferences domain as an XML property list; absent when it is empty or cannot be written.
std::optional<QByteArray> defaultsSnapshot();

} // namespace Backup
