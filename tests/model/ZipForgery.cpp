/*
 * Rewrites the headers of a finished zip file so that they state things its contents do not bear
 * out. Both functions read the whole file into memory, find the end record and through it the
 * central directory, patch the bytes and write them back. Stored member data is left as it is.
 * Failed checks are fatal, but they return from the helper only, and the calling test goes on.
 */
#include "ZipForgery.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Goes from the highest byte down, so the bytes 10 27 give 0x2710, which is 10000. Widths up to 4
// fit the result.
quint32 readLittle(const QByteArray& bytes, qsizetype at, int width) {
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | quint8(bytes.at(at + i));
    }
    return value;
}

void writeLittle(QByteArray& bytes, qsizetype at, int width, quint32 value) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
}

void writeLittle32(QByteArray& bytes, qsizetype at, quint32 value) {
    writeLittle(bytes, at, 4, value);
}

} // namespace

void stateUnpackedSize(const QString& path, const QString& name, quint32 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Searched from the back, since the end record closes the file and the same four bytes could
    // occur in member data.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GE(end, 0);
    const quint32 count = readLittle(bytes, end + 10, 2);
    qsizetype at = readLittle(bytes, end + 16, 4);
    bool found = false;
    for (quint32 i = 0; i < count; ++i) {
        ASSERT_EQ(bytes.mid(at, 4), QByteArray("PK\x01\x02", 4));
        const quint32 nameLength = readLittle(bytes, at + 28, 2);
        const quint32 extraLength = readLittle(bytes, at + 30, 2);
        const quint32 commentLength = readLittle(bytes, at + 32, 2);
        if (bytes.mid(at + 46, nameLength) == name.toUtf8()) {
            writeLittle32(bytes, at + 24, size);
            // The size is recorded twice, in the directory and in the member's local header, whose
            // offset stands at 42; both are changed so that they agree.
            writeLittle32(bytes, readLittle(bytes, at + 42, 4) + 22, size);
            found = true;
        }
        // 46 fixed bytes plus three variable parts: an entry named photo.png with no extra field
        // or comment takes 55.
        at += 46 + nameLength + extraLength + commentLength;
    }
    ASSERT_TRUE(found) << name.toStdString();
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void shareFirstMember(const QString& path, const QStringList& names) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GE(end, 0);
    const qsizetype directory = readLittle(bytes, end + 16, 4);
    ASSERT_EQ(bytes.mid(directory, 4), QByteArray("PK\x01\x02", 4));
    const quint32 nameLength = readLittle(bytes, directory + 28, 2);
    const quint32 rest = readLittle(bytes, directory + 30, 2) + readLittle(bytes, directory + 32, 2);
    // The copied header keeps the offset of the first member's local header, so each new entry
    // leads to the same stored data.
    const QByteArray header = bytes.mid(directory, 46);
    const QByteArray tail = bytes.mid(directory + 46 + nameLength, rest);
    QByteArray added;
    for (const QString& name : names) {
        QByteArray entry = header;
        writeLittle(entry, 28, 2, quint32(name.toUtf8().size()));
        added += entry + name.toUtf8() + tail;
    }
    QByteArray record = bytes.mid(end);
    const quint32 count = readLittle(record, 10, 2) + quint32(names.size());
    // The record holds two counts, for this disk and in total, and both must match the new
    // directory. They are two bytes wide, so the sum must not exceed 65535.
    writeLittle(record, 8, 2, count);
    writeLittle(record, 10, 2, count);
    writeLittle32(record, 12, readLittle(record, 12, 4) + quint32(added.size()));
    // The new entries go between the directory and the end record, so the directory's start offset
    // stays valid and only its size grows.
    bytes = bytes.left(end) + added + record;
    ASSERT_TRUE(file.resize(0));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
