#pragma once

// Automatic archives of the data folder on a schedule (the window application only).

#include "model/Settings.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Store;

namespace AutoBackup {

inline const QString kFailureTitle = QStringLiteral("Автоархивация не получилась");

// Shown when a run fails: the window application puts up its alert here; the call returns once the
// user has closed it. Without a handler the text goes to standard error.
using FailureHandler = std::function<void(const QString& title, const QString& text)>;
void setFailureHandler(FailureHandler handler);

// The informative text of the failure alert.
QString failureText(const QString& description, const QString& folder);

// The first check 20 s from now, then one every 1800 s, on Store::shared().
void start();

// True when an archive is due by these settings at `now`.
bool isDue(const AutoBackupSettings& settings, const QDateTime& now);

// Makes an archive when one is due; its path, else none.
std::optional<QString> check(Store& store, const QDateTime& now = QDateTime::currentDateTimeUtc());
std::optional<QString> check();

// Makes an archive now whatever the schedule says; none while another run is under way or when the
// run failed (after the failure handler was told).
std::optional<QString> run(Store& store);
std::optional<QString> run();

// Deletes the automatic archives of the folder beyond the `keep` newest. Never fails.
void prune(const QString& folder, qint64 keep);

// The number of automatic archives in the resolved folder; 0 when it cannot be listed.
int countInFolder(const QString& folder);

// True for the data folder itself and anything below it.
bool isInsideDataDir(const QString& path, const QString& dataDir);
bool isInsideDataDir(const QString& path);

} // namespace AutoBackup
