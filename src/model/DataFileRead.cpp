#include "model/DataFileRead.h"

#include "model/DurableFile.h"
#include "model/JsonError.h"
#include "model/RecordCoding.h"
#include "model/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>

namespace {

DataFileRead unreadable(DataFileRead read, const QString& why) {
    read.kind = DataFileRead::Kind::Unreadable;
    read.why = why;
    return read;
}

} // namespace

DataFileRead readDataFile(const QString& path) {
    DataFileRead read;
    read.identity = FileIdentity::at(path);
    const QFileInfo info(path);
    // A link to storage that is not mounted is no empty database.
    if (info.isSymLink() && !info.exists()) {
        return unreadable(std::move(read), DurableFile::danglingLinkReason());
    }
    if (!read.identity) {
        return read;
    }
    QFile file;
    QString why;
    std::unique_ptr<JsonDocument> text;
    if (openRegularFile(file, path, &why)) {
        struct stat opened {};
        if (::fstat(file.handle(), &opened) == 0) {
            read.identity = FileIdentity::of(opened);
        }
        // Read straight into the text the decoder parses in place.
        text = readJsonText(file);
        why = file.errorString();
    } else if (!info.isFile()) {
        why = QStringLiteral("не обычный файл");
    }
    if (!text) {
        read.changedWhileRead = FileIdentity::at(path) != read.identity;
        return unreadable(std::move(read), why);
    }
    try {
        read.data = decodeAppData(*text, &read.hadPasswordKey);
        read.kind = DataFileRead::Kind::Read;
    } catch (const DecodeError& error) {
        read.kind = DataFileRead::Kind::Corrupt;
        read.why = error.message;
        // Parsing has changed the text: the copy comes from the same open file once more.
        const qint64 size = static_cast<qint64>(text->textSize());
        text.reset();
        QByteArray bytes;
        if (file.seek(0)) {
            bytes = file.read(size);
        }
        if (bytes.size() == size) {
            read.bytes = std::move(bytes);
        }
    }
    read.changedWhileRead = FileIdentity::at(path) != read.identity;
    return read;
}
