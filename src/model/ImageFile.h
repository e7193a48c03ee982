#pragma once

#include <QImage>
#include <QString>

// The image in the regular file at `path`, turned upright by its orientation tag when asked; a
// null image when it is no regular file or does not read.
QImage readImageFile(const QString& path, bool autoTransform = false);
