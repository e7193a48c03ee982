/*
 * Runs the built program as a child process for tests and hands back its exit code and both output
 * streams as text. The runZarnik overloads differ only in which defaults they fill in, and all end
 * in runUntil. startWindowHolding instead leaves the program running and returns once its window
 * holds the data folder.
 */
#include "cli/CommandRunner.h"

#include "model/DataFolderLock.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

CommandRun runUntil(const QStringList& args, const QProcessEnvironment& environment,
                    const QString& workingFolder, std::chrono::milliseconds deadline, const QString& work) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty()) {
        process.setWorkingDirectory(workingFolder);
    }
    process.start(QStringLiteral(ZARNIK_BINARY), args);
    if (!process.waitForFinished(int(deadline.count()))) {
        // After the kill a second wait lets the process end before its QProcess is destroyed. The
        // failure is recorded without stopping the test, which goes on with an empty result.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end: " << args.join(QLatin1Char(' ')).toStdString()
                      << (work.isEmpty() ? std::string() : " (" + work.toStdString() + ")");
        return {};
    }
    // A crash has no meaningful exit code and is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QProcessEnvironment commandEnvironment() {
    // A desktop session has a runtime folder; without one Qt warns on standard error.
    static const QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return environment;
}

} // namespace

CommandRun runZarnik(const QStringList& args, const QProcessEnvironment& environment,
                     const QString& workingFolder) {
    return runUntil(args, environment, workingFolder, std::chrono::minutes(2), {});
}

CommandRun runZarnik(const QStringList& args, const QString& workingFolder) {
    return runZarnik(args, commandEnvironment(), workingFolder);
}

CommandRun runZarnik(const QStringList& args, const QString& workingFolder, std::chrono::seconds deadline,
                     const QString& work) {
    return runUntil(args, commandEnvironment(), workingFolder, deadline, work);
}

// The caller owns the process. A failed ASSERT only returns from this function, so the caller has
// to check for a fatal failure itself.
void startWindowHolding(QProcess& window, const QProcessEnvironment& environment, const QString& dataDir) {
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(ZARNIK_BINARY), {});
    ASSERT_TRUE(window.waitForStarted(30000));
    const QDeadlineTimer deadline(60000);
    while (!DataFolderLock::heldByWindow(dataDir)) {
        ASSERT_FALSE(deadline.hasExpired()) << "the window never listened";
        // A program that exits early fails here at once, with its error output, and not after the
        // full minute.
        ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
        QThread::msleep(50);
    }
}
