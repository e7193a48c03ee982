/*
 * Runs the backup and restore commands: each loads the store, gives up with status 1 if there is
 * none, and passes the outcome to one shared reporter that chooses the stream and the exit status.
 */
#include "cli/ArchiveCommands.h"

#include "cli/CommandLine.h"
#include "model/Backup.h"
#include "model/Store.h"

#include <QFileInfo>

namespace ArchiveCommands {

namespace {

int report(const Result<QString, Backup::BackupError>& result, const QString& successPrefix) {
    if (!result) {
        CommandLine::printError(QStringLiteral("ОШИБКА: ") + result.error().description() +
                                QLatin1Char('\n'));
        return 1;
    }
    CommandLine::printOut(successPrefix + result.value() + QLatin1Char('\n'));
    return 0;
}

// A relative path is resolved against the working directory: a.zip given in /tmp becomes
// /tmp/a.zip, whether or not it exists.
QString absolutePath(const QString& argument) {
    return QFileInfo(argument).absoluteFilePath();
}

} // namespace

// Here and in restore, the caller must have checked that an argument follows the option.
int backup(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store) {
        return 1;
    }
    return report(Backup::makeArchive(store->folder(), absolutePath(args[index + 1]), Backup::kManualPrefix),
                  QStringLiteral("OK: "));
}

int restore(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    return report(Backup::restore(absolutePath(args[index + 1]), *store),
                  QStringLiteral("OK: восстановлено; страховка: "));
}

} // namespace ArchiveCommands
