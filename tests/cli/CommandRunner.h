#pragma once

// Runs the built program as a user would and collects what it printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

struct CommandRun {
    int status = -1; // -1: the program crashed or did not end
    QString out;
    QString err;
};

// Runs the program with `environment`, in `workingFolder` (the test's own when empty). A run that
// has not ended after two minutes is killed and fails the test.
CommandRun runZarnik(const QStringList& args, const QProcessEnvironment& environment,
                     const QString& workingFolder = QString());
// The same in the test's own environment, with a runtime folder of the process's own.
CommandRun runZarnik(const QStringList& args, const QString& workingFolder);
// The same for a heavy run: killed, and the test failed naming `work`, only past `deadline`.
CommandRun runZarnik(const QStringList& args, const QString& workingFolder, std::chrono::seconds deadline,
                     const QString& work);

// Starts the window application in `window` and returns once it holds `dataDir` and listens; fails the
// test when it ends first or takes over a minute.
void startWindowHolding(QProcess& window, const QProcessEnvironment& environment, const QString& dataDir);
