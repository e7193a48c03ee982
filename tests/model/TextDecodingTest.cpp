/*
 * Checks how raw bytes become text as Windows-1251, as strict UTF-8 and as UTF-8 with a fallback,
 * and how blanks are trimmed from the ends. The upper half of Windows-1251 is compared with what a
 * Python process prints, so that test needs /usr/bin/python3. The others compare fixed inputs and
 * share no state.
 */
#include "model/TextDecoding.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Python's own cp1251 codec is the reference: one line per byte 0x80..0xFF, "-" when undefined.
QStringList pythonHighHalf() {
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                              "for b in range(0x80, 0x100):\n"
                                              "    try: print('%04X' % ord(bytes([b]).decode('cp1251')))\n"
                                              "    except UnicodeDecodeError: print('-')\n")});
    EXPECT_TRUE(python.waitForFinished(30000));
    // The last print ends with a newline too; without SkipEmptyParts the list would have a 129th,
    // empty item.
    return QString::fromLatin1(python.readAllStandardOutput()).split(QChar(u'\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(TextDecodingTest, Windows1251MatchesPythonCodecByteForByte) {
    const QStringList expected = pythonHighHalf();
    // Fatal, because the loop below indexes the list up to 127 and a failed interpreter leaves it
    // short.
    ASSERT_EQ(expected.size(), 128);
    for (int byte = 0x80; byte < 0x100; ++byte) {
        SCOPED_TRACE(byte);
        const auto text = TextDecoding::windows1251(QByteArray(1, char(byte)));
        const QString reference = expected[byte - 0x80];
        if (reference == u"-") {
            EXPECT_FALSE(text.has_value());
        } else {
            ASSERT_TRUE(text.has_value());
            // Python prints capitals while arg() gives lowercase hex digits: 0xCD yields 041d here
            // and 041D there.
            EXPECT_EQ(QStringLiteral("%1").arg(text->front().unicode(), 4, 16, QChar(u'0')).toUpper(),
                      reference);
        }
    }
    EXPECT_EQ(TextDecoding::windows1251(QByteArray("Ab1 \t")), QStringLiteral("Ab1 \t"));
}

TEST(TextDecodingTest, Utf8IsStrictAndDropsTheByteOrderMark) {
    EXPECT_EQ(TextDecoding::utf8(QByteArray("\xEF\xBB\xBF\xD0\x98\xD0\x9D\xD0\x9D")), QStringLiteral("ИНН"));
    // 0xC8 opens a two-byte sequence, but 0xCD is no continuation byte; below, 0xD0 lacks its
    // second byte altogether.
    EXPECT_FALSE(TextDecoding::utf8(QByteArray("\xC8\xCD\xCD")).has_value());
    EXPECT_FALSE(TextDecoding::utf8(QByteArray("\xD0")).has_value());
}

TEST(TextDecodingTest, FallsBackToWindows1251OnlyForInvalidUtf8) {
    EXPECT_EQ(TextDecoding::utf8OrWindows1251(QByteArray("\xC8\xCD\xCD")), QStringLiteral("ИНН"));
    EXPECT_EQ(TextDecoding::utf8OrWindows1251(QByteArray("\xD0\x98")), QStringLiteral("И"));
    // Both decodings fail: 0xC8 0xCD is not valid UTF-8, and 0x98 has no character in
    // Windows-1251.
    EXPECT_FALSE(TextDecoding::utf8OrWindows1251(QByteArray("\xC8\xCD\x98")).has_value());
}

TEST(TextDecodingTest, TrimsSpaceSeparatorsAndTabsButNotLineBreaks) {
    struct Case {
        QString text;
        QString trimmed;
    };
    // A null QString() equals an empty one, so the all-blank case accepts either.
    const Case cases[] = {
        {QStringLiteral(" \t\u00A0ИНН\u2003 "), QStringLiteral("ИНН")},
        {QStringLiteral("\nИНН\r"), QStringLiteral("\nИНН\r")},
        {QStringLiteral(" \t "), QString()},
        {QStringLiteral("a b"), QStringLiteral("a b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextDecoding::trimSpacesAndTabs(c.text), c.trimmed);
    }
}
