/*
 * Formats byte counts for messages with integer arithmetic, so fractions never appear.
 */
#include "model/SizeText.h"

namespace SizeText {

QString megabytes(quint64 bytes) {
    return QString::number(bytes / kMegabyte);
}

QString megabytesRoundedUp(quint64 bytes) {
    // One byte over 32 MB gives "33".
    return QString::number(bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0));
}

QString size(quint64 bytes) {
    // 1.5 MB fails this test and becomes "1536 КБ".
    if (bytes >= kMegabyte && bytes % kMegabyte == 0) {
        return megabytes(bytes) + QStringLiteral(" МБ");
    }
    if (bytes >= 1024) {
        return QString::number(bytes / 1024) + QStringLiteral(" КБ");
    }
    return QString::number(bytes) + QStringLiteral(" байт");
}

} // namespace SizeText
