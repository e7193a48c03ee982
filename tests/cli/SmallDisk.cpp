/*
 * Runs a shell script through unshare in user and mount namespaces of its own, where a tmpfs of a
 * chosen size covers a folder. Callers first ask smallDisksAvailable, which tries the same
 * namespaces with a command that does nothing.
 */
#include "cli/SmallDisk.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QStringList inNamespace(const QStringList& command) {
    return QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                       QStringLiteral("--mount")} +
           command;
}

} // namespace

bool smallDisksAvailable() {
    QProcess probe;
    probe.start(QStringLiteral("unshare"), inNamespace({QStringLiteral("true")}));
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

CommandRun runOnSmallDisk(const QString& folder, int megabytes, const QString& script,
                          const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // The size and the script go first and are shifted away, so the script sees its own arguments.
    const QString mounted = QStringLiteral("mount -t tmpfs -o \"size=$1\" zarnik-test \"$0\" || exit 97; "
                                           "script=$2; shift 2; eval \"$script\"");
    // sh -c takes the folder as $0, the size as $1 and the script as $2. "shift 2" leaves $0
    // alone, so the script still finds its folder there. Exit status 97 means the mount failed.
    process.start(QStringLiteral("unshare"),
                  inNamespace({QStringLiteral("sh"), QStringLiteral("-c"), mounted, folder,
                               QStringLiteral("%1m").arg(megabytes), script}) +
                      args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the script did not end: " << script.toStdString();
        return {};
    }
    // A crash has no exit code of its own and is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
