#pragma once

#include <QStringList>

// "--backup" folder and "--restore" archive.
namespace ArchiveCommands {
int backup(const QStringList& args, qsizetype index);
int restore(const QStringList& args, qsizetype index);
} // namespace ArchiveCommands
