/*
 * Decodes from the file openRegularFile() has opened, not from the path, so what was checked is
 * what is read.
 */
#include "model/ImageFile.h"

#include "model/RegularFile.h"

#include <QFile>
#include <QImageReader>

QImage readImageFile(const QString& path, bool autoTransform) {
    QFile file;
    if (!openRegularFile(file, path)) {
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(autoTransform);
    return reader.read();
}
