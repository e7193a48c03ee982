#pragma once

// The import and maintenance commands: each takes the arguments and the index of its option and
// returns the exit status.

#include <QStringList>

namespace ImportCommands {

int importPartners(const QStringList& args, qsizetype index);
int importInvoices(const QStringList& args, qsizetype index);
int importKv7(const QStringList& args, qsizetype index);
// "--kv7-dump" applies only when its file can be read whole.
bool kv7DumpApplies(const QStringList& args, qsizetype index);
int kv7Dump(const QStringList& args, qsizetype index);
int stripVat(const QStringList& args, qsizetype index);
int importOrg(const QStringList& args, qsizetype index);
int duplicate(const QStringList& args, qsizetype index);

} // namespace ImportCommands
