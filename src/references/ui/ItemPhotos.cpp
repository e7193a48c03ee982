/*
 * Keeps item photos as files in one folder of the store and loaded images in a cache shared by the
 * process. Saving and duplicating both go through copyIn(), which writes under a fresh name, and
 * path() turns a stored name into a file path or refuses it. Because names are not reused, a
 * cached image can be returned by name without looking at the file again.
 */
#include "references/ui/ItemPhotos.h"

#include "model/ImageFile.h"
#include "model/RegularFile.h"
#include "model/Store.h"

#include <QDir>
#include <QFile>
#include <QCache>
#include <QFileInfo>
#include <QUuid>

namespace ItemPhotos {

namespace {

const QString kFolder = QStringLiteral("itemphotos");

QString folderPath(const Store& store) {
    return store.imagePath(kFolder);
}

QString newName(const QString& extension) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
}

// The extension of a stored name, case kept: the last piece between points.
QString extensionOf(const QString& name) {
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("jpg") : pieces.last();
}

std::optional<QString> copyIn(const Store& store, const QString& sourcePath, const QString& name) {
    // mkpath() also succeeds when the folder already exists, so only a real failure ends here.
    if (!QDir().mkpath(folderPath(store))) {
        return std::nullopt;
    }
    QFile source;
    if (!openRegularFile(source, sourcePath)) {
        return std::nullopt;
    }
    QFile copy(path(store, name));
    // NewOnly makes the open fail if the name is taken, so an existing photo cannot be
    // overwritten.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return std::nullopt;
    }
    // Copies in pieces of 65536 bytes, so a large file is never held whole in memory.
    QByteArray piece(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(piece.data(), piece.size());
        if (got == 0) {
            return name;
        }
        // A read error gives -1, and a short write counts as failure too; the partial copy is
        // removed so that no broken photo stays behind.
        if (got < 0 || copy.write(piece.constData(), got) != got) {
            copy.remove();
            return std::nullopt;
        }
    }
}

// Loaded photos by file name, for the whole process; the cost of each is its size in bytes.
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> images(kDefaultCacheBytes);
    return images;
}

} // namespace

QString path(const Store& store, const std::optional<QString>& photo) {
    // The functions here that open or remove a photo take its path from this one, so this check
    // covers them all.
    if (!photo || !Store::isPlainFileName(*photo)) {
        return {};
    }
    return QDir(folderPath(store)).filePath(*photo);
}

std::optional<QString> save(const Store& store, const QString& sourcePath) {
    const QString suffix = QFileInfo(sourcePath).suffix().toLower();
    return copyIn(store, sourcePath, newName(suffix.isEmpty() ? QStringLiteral("jpg") : suffix));
}

void remove(const Store& store, const std::optional<QString>& photo) {
    const QString file = path(store, photo);
    if (!file.isEmpty()) {
        QFile::remove(file);
        // Dropped together with the file; otherwise image() would go on returning the removed
        // photo.
        cache().remove(*photo);
    }
}

std::optional<QString> duplicate(const Store& store, const std::optional<QString>& photo) {
    const QString source = path(store, photo);
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        return std::nullopt;
    }
    // The extension comes from the stored name, not from the content: "A1.PNG" is copied to a new
    // name ending in ".PNG".
    return copyIn(store, source, newName(extensionOf(*photo)));
}

std::optional<QImage> image(const Store& store, const std::optional<QString>& photo) {
    const QString file = path(store, photo);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    if (const QImage* cached = cache().object(*photo)) {
        return *cached;
    }
    const QImage loaded = readImageFile(file);
    if (loaded.isNull()) {
        return std::nullopt;
    }
    // The cache owns the new image and deletes it at once when its cost exceeds the limit, so the
    // local copy is returned instead of the cached pointer.
    cache().insert(*photo, new QImage(loaded), loaded.sizeInBytes());
    return loaded;
}

void setCacheLimit(qsizetype bytes) {
    // Lowering the limit evicts images straight away until the rest fit.
    cache().setMaxCost(bytes);
}

std::optional<QImage> imageForItemNamed(const Store& store, const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    for (const Item& item : store.data().items) {
        if (item.photo && item.name.compare(wanted, Qt::CaseInsensitive) == 0) {
            // A photo that does not load does not end the search; a later item of the same name
            // may still supply one.
            if (std::optional<QImage> found = image(store, item.photo)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace ItemPhotos
