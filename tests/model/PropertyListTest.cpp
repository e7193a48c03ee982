/*
 * Checks that PropertyList writes QVariant values as an XML property list and reads them back
 * unchanged, and that both directions refuse what they cannot represent. write returns no value
 * for an unsupported type; read returns no value for a malformed document and fills in an error
 * text. Values are tried by round trip, against a hand-written document, and with a table of
 * broken ones.
 */
#include "model/PropertyList.h"

#include <QDateTime>
#include <QPoint>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Uses ADD_FAILURE with an early return because gtest's ASSERT macros need a function returning
// void. After a failure the caller gets an invalid QVariant, and its own comparison fails as well.
QVariant roundTrip(const QVariant& value) {
    const std::optional<QByteArray> xml = PropertyList::write(value);
    if (!xml) {
        ADD_FAILURE() << "not written";
        return {};
    }
    QString error;
    const std::optional<QVariant> back = PropertyList::read(*xml, &error);
    if (!back) {
        ADD_FAILURE() << "not read back: " << error.toStdString() << "\n" << xml->toStdString();
        return {};
    }
    return *back;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(PropertyListTest, EveryTypeSurvivesARoundTrip) {
    struct Case {
        const char* name;
        QVariant value;
    };
    // The 1 here is an int. QVariant compares numbers by value, so it still matches if it comes
    // back as a 64-bit integer.
    const QVariantMap nested{{QStringLiteral("список"), QVariantList{1, QStringLiteral("два"), 3.5}},
                             {QStringLiteral("пусто"), QVariantMap{}}};
    // The extremes are where text forms tend to lose something: markup characters and quotes, edge
    // whitespace, both ends of the 64-bit range, and 0.1 + 0.2, which needs 17 significant digits
    // to return exactly. The data case passes its length because the first byte is zero and would
    // otherwise end the string; 11 counts the literal's closing zero too.
    const Case cases[] = {
        {"string", QStringLiteral("Счёт <№1> & \"ООО\" 'Ромашка'")},
        {"empty string", QString()},
        {"string with edge spaces and lines", QStringLiteral("  a\n\tb  ")},
        {"integer", qint64(-42)},
        {"largest integer", std::numeric_limits<qint64>::max()},
        {"smallest integer", std::numeric_limits<qint64>::min()},
        {"real", 1234.5678},
        {"tiny real", 1e-300},
        {"real with many digits", 0.1 + 0.2},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"date", utc(2024, 2, 29, 23, 59, 58)},
        {"data", QByteArray("\x00\x01\xff zarnik", 11)},
        {"empty data", QByteArray()},
        {"array", QVariantList{QStringLiteral("a"), qint64(2), QVariantList{true}}},
        {"empty array", QVariantList{}},
        {"dict", nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in a dict so that each value is also read as an entry beside its key, not as the
        // root.
        const QVariant back = roundTrip(QVariantMap{{QStringLiteral("k"), c.value}});
        EXPECT_EQ(back.toMap().value(QStringLiteral("k")), c.value);
    }
}

TEST(PropertyListTest, NotANumberSurvivesARoundTrip) {
    // Kept out of the table because NaN never equals itself, so the comparison there would fail.
    // It also shows that a bare value can be the root.
    const QVariant back = roundTrip(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(back.metaType().id(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(back.toDouble()));
}

TEST(PropertyListTest, DatesAreWrittenInUtc) {
    // 3:00 local becomes midnight UTC only if the tests run in a zone three hours ahead, as Moscow
    // is.
    const QDateTime moscow(QDate(2024, 1, 1), QTime(3, 0), Qt::LocalTime);
    const QByteArray xml = PropertyList::write(moscow).value();
    EXPECT_NE(xml.indexOf("<date>2024-01-01T00:00:00Z</date>"), -1) << xml.toStdString();
}

TEST(PropertyListTest, ReadsAnAppleStyleDocument) {
    // Holds things a reader must tolerate: a DOCTYPE, a comment between entries, spaces around an
    // integer and base64 broken over indented lines.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>aiModel</key>\n\t<string>qwen</string>\n"
                           "\t<!-- a comment -->\n"
                           "\t<key>count</key>\n\t<integer> 7 </integer>\n"
                           "\t<key>big</key>\n\t<integer>18446744073709551615</integer>\n"
                           "\t<key>blob</key>\n\t<data>\n\tAAEC\n\tAw==\n\t</data>\n"
                           "\t<key>on</key>\n\t<true/>\n"
                           "\t<key>when</key>\n\t<date>2023-05-06T07:08:09Z</date>\n"
                           "</dict>\n</plist>\n";
    QString error;
    const std::optional<QVariant> value = PropertyList::read(xml, &error);
    ASSERT_TRUE(value) << error.toStdString();
    // 18446744073709551615 is 2^64 - 1, too large for qint64, so it has to arrive as quint64. The
    // base64 pieces AAEC and Aw== join into the bytes 0, 1, 2, 3.
    const QVariantMap expected{
        {QStringLiteral("aiModel"), QStringLiteral("qwen")},
        {QStringLiteral("count"), qint64(7)},
        {QStringLiteral("big"), std::numeric_limits<quint64>::max()},
        {QStringLiteral("blob"), QByteArray("\x00\x01\x02\x03", 4)},
        {QStringLiteral("on"), true},
        {QStringLiteral("when"), utc(2023, 5, 6, 7, 8, 9)},
    };
    EXPECT_EQ(value->toMap(), expected);
}

TEST(PropertyListTest, RefusesMalformedDocuments) {
    // Well formed and balanced, so depth is the only ground for refusing it. A limit keeps a
    // hostile or damaged document from exhausting the stack of a recursive reader.
    const QByteArray deep =
        "<plist>" + QByteArray("<array>").repeated(1000) + QByteArray("</array>").repeated(1000) + "</plist>";
    struct Case {
        const char* name;
        QByteArray xml;
    };
    // Some of these are broken XML; others, such as a key without a value or two root values, are
    // valid XML that breaks the property list structure.
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "data.json"},
        {"other root", "<dict></dict>"},
        {"no value", "<plist></plist>"},
        {"two values", "<plist><true/><false/></plist>"},
        {"unclosed", "<plist><dict><key>a</key><string>x</string>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"bad integer", "<plist><integer>12a</integer></plist>"},
        {"bad real", "<plist><real>one</real></plist>"},
        {"bad date", "<plist><date>yesterday</date></plist>"},
        {"bad base64", "<plist><data>@@@@</data></plist>"},
        {"unknown element", "<plist><uid>1</uid></plist>"},
        {"element inside a string", "<plist><string>a<b/></string></plist>"},
        {"text beside elements", "<plist><array>x<true/></array></plist>"},
        {"nested too deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::read(c.xml, &error));
        // The error text must be set on each refusal, so that a caller has something to report.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyListTest, RefusesValuesWithoutAPropertyListType) {
    // An invalid QVariant has no property list form. One unsupported value refuses the whole
    // document, even two lists down beside a valid string, so no entry is dropped silently.
    EXPECT_FALSE(PropertyList::write(QVariant()));
    EXPECT_FALSE(PropertyList::write(QVariantMap{{QStringLiteral("frame"), QPoint(1, 2)}}));
    EXPECT_FALSE(PropertyList::write(QVariantList{QStringLiteral("ok"), QVariantList{QPoint(1, 2)}}));
}

} // namespace
