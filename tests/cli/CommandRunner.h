#pragma once

// Runs the built program as a user would, in a working folder, and collects what it printed.

#include <QString>
#include <QStringList>

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

CommandRun runZarnik(const QStringList& args, const QString& workingFolder);
