#pragma once

// Changes a written zip archive the way a forger would, for the tests of the archive readers.

#include <QString>
#include <QStringList>

// Makes the archive at `path` state `size` as the unpacked size of the entry `name`, in its central
// directory and its local header; the compressed bytes stay as they are.
void stateUnpackedSize(const QString& path, const QString& name, quint32 size);

// Adds central-directory entries with these names that all point at the archive's first member, so
// that its bytes unpack once per name.
void shareFirstMember(const QString& path, const QStringList& names);
