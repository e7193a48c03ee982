#pragma once

// Files from outside are read only when they are regular files (a link counts by its target): a FIFO
// or a device in their place would keep the reader waiting for ever, or never end.

#include <QString>

class QFile;

// A descriptor open for reading on `path` when it is a regular file, else -1 with the reason in `why`
// when given. The type is checked on the opened file, so nothing can be put in its place between the
// check and the read. The caller closes it.
int openRegularDescriptor(const QString& path, QString* why = nullptr);

// The same, opened into `file`, which then owns the descriptor.
bool openRegularFile(QFile& file, const QString& path, QString* why = nullptr);
