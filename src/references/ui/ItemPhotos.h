#pragma once

// Item photos: files of the "itemphotos" folder of the data folder, named by a new UUID and never
// overwritten. A name that is not a plain file name is no photo: nothing is read, copied or removed
// for it.

#include <QImage>
#include <QString>

#include <optional>

class Store;

namespace ItemPhotos {

// The photo file's full path; empty for none or a name that is not a plain file name.
QString path(const Store& store, const std::optional<QString>& photo);
// Copies the chosen file into the folder under a new name ("jpg" without an extension); none on failure.
std::optional<QString> save(const Store& store, const QString& sourcePath);
// Removes the photo file, if any, and its cached image; failures are ignored.
void remove(const Store& store, const std::optional<QString>& photo);
// A new copy of the photo file under a new name, with the same extension; none on failure.
std::optional<QString> duplicate(const Store& store, const std::optional<QString>& photo);

// The photo as an image, read once and kept in a cache by file name; none for no photo or a file
// that does not load.
std::optional<QImage> image(const Store& store, const std::optional<QString>& photo);
// The cached images take at most this many bytes together, the least recently used going first; an
// image larger than the whole cache is read each time it is asked for.
inline constexpr qsizetype kDefaultCacheBytes = qsizetype(64) << 20;
void setCacheLimit(qsizetype bytes);
// The photo of the first item named so (trimmed, letter case ignored) whose photo loads.
std::optional<QImage> imageForItemNamed(const Store& store, const QString& name);

} // namespace ItemPhotos
