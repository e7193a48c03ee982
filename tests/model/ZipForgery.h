#pragma once

// Changes a written zip archive the way a forger would, for the tests of the archive readers.

#include <QString>

// Makes the archive at `path` state `size` as the unpacked size of the entry `name`, in its central
// directory and its local header; the compressed bytes stay as they are.
void stateUnpackedSize(const QString& path, const QString& name, quint32 size);
