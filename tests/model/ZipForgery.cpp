#include "ZipForgery.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

namespace {

quint32 readLittle(const QByteArray& bytes, qsizetype at, int width) {
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | quint8(bytes.at(at + i));
    }
    return value;
}

void writeLittle32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

void stateUnpackedSize(const QString& path, const QString& name, quint32 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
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
            writeLittle32(bytes, readLittle(bytes, at + 42, 4) + 22, size);
            found = true;
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    ASSERT_TRUE(found) << name.toStdString();
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
