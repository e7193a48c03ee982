#pragma once

// Image files are read only when they are regular files (a link counts by its target): a FIFO or
// a device in place of an image would keep its reader waiting forever.

#include <QImage>
#include <QString>

class QFile;

// Opens `path` for reading when it is a regular file; otherwise false, with the reason in `why`
// when given. The type is checked on the opened file, so nothing can be put in its place between
// the check and the read.
bool openRegularFile(QFile& file, const QString& path, QString* why = nullptr);

// The image in the regular file at `path`, turned upright by its orientation tag when asked; a
// null image when it is no regular file or does not read.
QImage readImageFile(const QString& path, bool autoTransform = false);
