#pragma once

// Programs on a small file system of their own: a private mount namespace (root of a user namespace of
// the test's own) in which a tmpfs lies over a folder of the test. A full disk is a few megabytes away
// there, and what the programs leave on it goes with the namespace.

#include "cli/CommandRunner.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether this kernel gives user and mount namespaces.
bool smallDisksAvailable();

// Runs the shell `script` with a tmpfs of `megabytes` over the existing `folder`: $0 is the folder,
// $1… are `args`. The run ends with the script; one that has not ended after two minutes is killed.
CommandRun runOnSmallDisk(const QString& folder, int megabytes, const QString& script,
                          const QStringList& args, const QProcessEnvironment& environment);
