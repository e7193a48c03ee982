#pragma once

// Writing a rendered document where the user chose and handing it to the PDF viewer.

#include <QByteArray>
#include <QString>

class QWidget;

namespace SavedDocument {

// Writes the bytes to `path` and opens the file in the default PDF application (an alert when no
// program opens it). Empty bytes (no document could be drawn) or a failed write: a beep and an
// alert naming the file; nothing opens. True when the file was written.
bool writeAndOpen(QWidget* parent, const QString& path, const QByteArray& pdf);

} // namespace SavedDocument
