#pragma once

// The folder side of automatic archives: when one is due, which ones are kept, where they may go.
// AutoBackupScheduler makes them.

#include "model/Settings.h"

#include <QDateTime>
#include <QString>

namespace AutoBackup {

inline const QString kFailureTitle = QStringLiteral("Автоархивация не получилась");

// The informative text of the failure alert.
QString failureText(const QString& description, const QString& folder);

// True when an archive is due by these settings at `now`.
bool isDue(const AutoBackupSettings& settings, const QDateTime& now);

// Deletes the automatic archives of the folder beyond the `keep` newest. Never fails.
void prune(const QString& folder, qint64 keep);

// The number of automatic archives in the resolved folder; 0 when it cannot be listed.
int countInFolder(const QString& folder);

// True for the data folder itself and anything below it.
bool isInsideDataDir(const QString& path, const QString& dataDir);

} // namespace AutoBackup
