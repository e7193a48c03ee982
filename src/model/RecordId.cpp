#include "model/RecordId.h"

#include <QRandomGenerator>

QUuid newRecordId() {
    QRandomGenerator* random = QRandomGenerator::global();
    const quint64 high = random->generate64();
    const quint64 low = random->generate64();
    // Version 4 in the high nibble of the third group, the RFC 4122 variant in the fourth.
    const auto data3 = static_cast<ushort>((high & 0x0FFF) | 0x4000);
    const auto clockHigh = static_cast<uchar>(((low >> 56) & 0x3F) | 0x80);
    return QUuid(static_cast<uint>(high >> 32), static_cast<ushort>(high >> 16), data3, clockHigh,
                 static_cast<uchar>(low >> 48), static_cast<uchar>(low >> 40), static_cast<uchar>(low >> 32),
                 static_cast<uchar>(low >> 24), static_cast<uchar>(low >> 16), static_cast<uchar>(low >> 8),
                 static_cast<uchar>(low));
}
