/*
 * Turns bytes into text, trying strict UTF-8 before Windows-1251, and trims blanks from the ends
 * of a string. A failed decoding gives an absent value, while empty input gives an empty text.
 */
#include "model/TextDecoding.h"

#include <QStringDecoder>

#include <array>

namespace TextDecoding {

namespace {

// 0x80..0xBF; 0xC0..0xFF are А..я in order. 0 marks the one undefined byte.
constexpr std::array<char16_t, 64> kHighHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The tab needs its own test because Unicode classes it as a control character, as it does line
// feeds, which must stay.
bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

std::optional<QString> utf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // decode() is lazy: the conversion to QString does the work, so the error can be asked for
    // only after it.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

std::optional<QString> windows1251(QByteArray::const_iterator begin, QByteArray::const_iterator end) {
    QString text;
    text.reserve(end - begin);
    for (auto it = begin; it != end; ++it) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without
        // the cast.
        const auto byte = static_cast<unsigned char>(*it);
        if (byte < 0x80) {
            text.append(QChar(byte));
        } else if (byte >= 0xC0) {
            // 0xC0 gives 0x0410 and 0xFF gives 0x044F.
            text.append(QChar(char16_t(0x0410 + (byte - 0xC0))));
        } else if (const char16_t c = kHighHalf[byte - 0x80]; c != 0) {
            text.append(QChar(c));
        } else {
            return std::nullopt;
        }
    }
    return text;
}

std::optional<QString> windows1251(const QByteArray& bytes) {
    return windows1251(bytes.cbegin(), bytes.cend());
}

// The order matters: Windows-1251 accepts nearly any bytes and would turn a two-byte UTF-8 letter
// into two wrong characters.
std::optional<QString> utf8OrWindows1251(const QByteArray& bytes) {
    if (auto text = utf8(bytes)) {
        return text;
    }
    return windows1251(bytes);
}

QString trimSpacesAndTabs(const QString& text) {
    return trimSpacesAndTabs(QStringView(text)).toString();
}

// The result points into the caller's text. A text of blanks alone ends with begin equal to end,
// which gives an empty view.
QStringView trimSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace TextDecoding
