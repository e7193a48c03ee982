#include "cli/CommandRunner.h"

#include "model/DataFolderLock.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

CommandRun runZarnik(const QStringList& args, const QProcessEnvironment& environment,
                     const QString& workingFolder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty()) {
        process.setWorkingDirectory(workingFolder);
    }
    process.start(QStringLiteral(ZARNIK_BINARY), args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end: " << args.join(QLatin1Char(' ')).toStdString();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

CommandRun runZarnik(const QStringList& args, const QString& workingFolder) {
    // A desktop session has a runtime folder; without one Qt warns on standard error.
    static const QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return runZarnik(args, environment, workingFolder);
}

void startWindowHolding(QProcess& window, const QProcessEnvironment& environment, const QString& dataDir) {
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(ZARNIK_BINARY), {});
    ASSERT_TRUE(window.waitForStarted(30000));
    const QDeadlineTimer deadline(60000);
    while (!DataFolderLock::heldByWindow(dataDir)) {
        ASSERT_FALSE(deadline.hasExpired()) << "the window never listened";
        ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
        QThread::msleep(50);
    }
}
