/*
 * Checks JsonWriter's bytes against independent sources. Texts and nesting are compared with
 * RapidJSON's pretty writer fed by the same calls, and numbers with fixed texts, with
 * std::to_chars and with RapidJSON's plain writer. Written values are also read back through
 * parseJson() and JsonValue, with doubles compared bit by bit. The helpers for numbers wrap the
 * value in a one-element array and take it out again. Random inputs come from fixed seeds, so a
 * failure can be repeated.
 */
#include "model/JsonWriter.h"

#include "model/JsonDocument.h"
#include "model/JsonValue.h"

#include <QUuid>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <charconv>
#include <iomanip>
#include <random>
#include <vector>

namespace {

// What RapidJSON's own pretty writer makes of the text's UTF-8, as key and as value.
QByteArray referenceJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The length is passed in bytes of UTF-8, so a NUL inside the text does not end it.
    const auto length = static_cast<rapidjson::SizeType>(utf8.size());
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Two spaces have to be set, as RapidJSON indents by four by default.
    writer.SetIndent(' ', 2);
    writer.StartObject();
    writer.Key(utf8.constData(), length, true);
    writer.StartArray();
    writer.String(utf8.constData(), length, true);
    writer.String(utf8.constData(), length, true);
    writer.EndArray();
    writer.EndObject();
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

// Makes the same sequence of calls as referenceJson(), so the results can be compared byte for
// byte. The text is written twice in the array to cover both a first element and one after a
// comma.
QByteArray writtenJson(const QString& text) {
    JsonWriter out;
    out.beginObject();
    out.key(text);
    out.beginArray();
    out.value(text);
    out.value(text);
    out.endArray();
    out.endObject();
    return out.bytes();
}

} // namespace

TEST(JsonWriter, TextsAreQuotedAndEscapedAsRapidJsonDoes) {
    struct Case {
        const char* name;
        QString text;
    };
    // The lone surrogates matter because QString can hold them and UTF-8 cannot. toUtf8() puts a
    // replacement in their place for the reference, and the writer has to come to the same bytes.
    const Case cases[] = {
        {"empty", QString()},
        {"quote and backslash", QStringLiteral("«Ромашка» \"ООО\" C:\\path/x")},
        {"short escapes", QStringLiteral("a\bb\tc\nd\fe\rf")},
        {"other controls and DEL", QString::fromUtf8("\x01\x1f\x7f", 3) + QChar(u'\0') + QStringLiteral("z")},
        {"two- and three-byte letters", QStringLiteral("Счёт № 5 — €100, ½")},
        {"pair of surrogates", QStringLiteral("смайлик 😀 и ещё")},
        {"lone high surrogate", QStringLiteral("край ") + QChar(0xD800)},
        {"lone low surrogate", QChar(0xDC00) + QStringLiteral(" начало\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writtenJson(c.text), referenceJson(c.text));
    }
}

// Objects and arrays, empty and nested, at the root and inside one another, with every kind of
// value, as RapidJSON's pretty writer lays them out.
TEST(JsonWriter, NestingIsLaidOutAsRapidJsonDoes) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> reference(buffer);
    reference.SetIndent(' ', 2);
    JsonWriter out;
    // Each helper feeds both writers, so the two documents cannot drift apart in structure.
    const auto key = [&](const char* name) {
        reference.Key(name);
        out.key(name);
    };
    // `true` opens an array, `false` an object; close() must get the same value as the open() it
    // ends.
    const auto open = [&](bool array) {
        array ? reference.StartArray() : reference.StartObject();
        array ? out.beginArray() : out.beginObject();
    };
    const auto close = [&](bool array) {
        array ? reference.EndArray() : reference.EndObject();
        array ? out.endArray() : out.endObject();
    };
    const QUuid id(QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
    open(false);
    key("a");
    open(true);
    close(true);
    key("b");
    open(false);
    close(false);
    key("c");
    open(true);
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
    reference.Int64(-9223372036854775807LL - 1);
    out.value(qint64(std::numeric_limits<qint64>::min()));
    reference.Int64(0);
    out.value(qint64(0));
    open(false);
    key("d");
    reference.Bool(true);
    out.value(true);
    key("e");
    reference.Bool(false);
    out.value(false);
    key("f");
    open(true);
    open(true);
    close(true);
    // RapidJSON has no UUID type, so the expected form is spelled out: capitals without the braces
    // that QUuid's text has.
    reference.String("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    out.value(id);
    close(true);
    close(false);
    open(false);
    close(false);
    close(true);
    key("g");
    reference.Double(1.5);
    out.value(1.5);
    close(false);
    // Compared once at the end, after the root object is closed in both writers.
    EXPECT_EQ(out.bytes(), QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize())));
}

TEST(JsonWriter, WrittenTextsReadBackUnchanged) {
    const QString text = QStringLiteral("\"кавычки\"\t\\ 😀 \x01 конец");
    JsonWriter out;
    out.beginArray();
    out.value(text);
    out.endArray();
    const auto document = parseJson(out.bytes());
    EXPECT_EQ(JsonValue((*document)[0], QString()).toString(), text);
}

namespace {

QByteArray writtenNumber(double number) {
    JsonWriter out;
    out.beginArray();
    out.value(number);
    out.endArray();
    QByteArray bytes = out.bytes();
    // Cuts the number out of the array: for 5 the bytes are a bracket, a line break, the indented
    // 5.0, a line break and a bracket. What follows the first bracket loses its last byte and then
    // its white space, which leaves "5.0".
    return bytes.mid(bytes.indexOf('[') + 1).chopped(1).trimmed();
}

double readNumber(const QByteArray& text) {
    const auto document = parseJson("[" + text + "]");
    return JsonValue((*document)[0], QString()).toDouble();
}

// The text with every digit as "9": where the point, the exponent and the signs stand.
QByteArray layout(QByteArray text) {
    // For example "-1.25e-7" becomes "-9.99e-9", so two texts with other digits but the same form
    // compare equal.
    for (char& c : text) {
        c = c >= '0' && c <= '9' ? '9' : c;
    }
    return text;
}

QByteArray rapidJsonNumber(double number) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.Double(number);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

} // namespace

TEST(JsonWriter, NumbersAreWrittenInTheirShortestExactText) {
    struct Case {
        double number;
        const char* text;
    };
    // The rows show where the form changes. Whole numbers get ".0", so they read back as doubles.
    // 123456789012345680000.0 stays in plain digits while 1e21 takes an exponent, and so does
    // 1e-7, but 0.001 does not.
    const Case cases[] = {
        {123456789.12345679, "123456789.12345679"},
        {91.33920171659405, "91.33920171659405"},
        {0.1, "0.1"},
        {333.33, "333.33"},
        {5, "5.0"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.001, "0.001"},
        {1e-7, "1e-7"},
        {1.5e300, "1.5e300"},
        {1e21, "1e21"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(writtenNumber(c.number), QByteArray(c.text));
        const double back = readNumber(c.text);
        // Comparing the bytes tells -0.0 from 0.0, which == does not.
        EXPECT_EQ(std::memcmp(&back, &c.number, sizeof back), 0);
    }
}

TEST(JsonWriter, RandomNumbersReadBackBitForBit) {
    std::mt19937_64 random(20250101);
    std::uniform_real_distribution<double> money(-1e9, 1e9);
    for (int i = 0; i < 200000; ++i) {
        // Every bit pattern of a finite double, and amounts of the usual size with many decimals.
        double number = 0;
        // Odd rounds take 64 random bits as a double, which reaches very large and very small
        // exponents. Patterns that mean infinity or NaN are skipped.
        if (i % 2) {
            const quint64 bits = random();
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isfinite(number)) {
                continue;
            }
        } else {
            number = money(random);
        }
        const QByteArray text = writtenNumber(number);
        const double back = readNumber(text);
        ASSERT_EQ(std::memcmp(&back, &number, sizeof back), 0) << text.toStdString();
        // Never more digits than RapidJSON writes, and laid out as it does.
        const QByteArray theirs = rapidJsonNumber(number);
        ASSERT_LE(text.size(), theirs.size()) << text.toStdString();
        // RapidJSON does not always find the shortest digits, so a shorter text is allowed and its
        // form is not compared. At equal length the point, the exponent and the signs must stand
        // in the same places.
        if (text.size() == theirs.size()) {
            ASSERT_EQ(layout(text), layout(theirs)) << text.toStdString();
        }
    }
}

// Amounts, prices and quantities in whole hundredths, of every size up to the largest such amount
// written in plain digits, have the shortest text that reads back as them, as "859.71" or "19.0".
TEST(JsonWriter, WholeHundredthsAreWrittenInTheirShortestText) {
    std::mt19937_64 random(20251225);
    // Without a precision, to_chars() gives the shortest digits that read back as the same double.
    // Fixed notation leaves out the point for whole numbers, so ".0" is added to match the writer:
    // 19 becomes "19.0".
    const auto shortest = [](double number) {
        char text[400];
        const char* end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed).ptr;
        QByteArray expected(text, end - text);
        return expected.contains('.') ? expected : expected + ".0";
    };
    // Besides hundredths, the list has values with three decimals such as 2.675 and 1.005, which
    // must not be rounded to two.
    std::vector<double> numbers{0.01,
                                0.1,
                                0.07,
                                0.3,
                                1,
                                10,
                                100,
                                19,
                                859.71,
                                1e12,
                                9999999999999.99,
                                1e13,
                                1e13 + 0.5,
                                123456789012.34,
                                0.015,
                                2.675,
                                1.005};
    for (int i = 0; i < 200000; ++i) {
        // Up to 10^(i % 15) roubles in kopecks, and the same divided by ten or a hundred.
        const auto limit = static_cast<qint64>(std::pow(10.0, i % 15 + 2));
        const auto cents = static_cast<qint64>(random() % static_cast<quint64>(limit));
        // With i = 4 the limit is 10^6 and the divisor 10, so 123456 kopecks become 1234.56 and
        // then 123.456. Two rounds in three therefore give numbers with up to three or four
        // decimals.
        numbers.push_back(static_cast<double>(cents) / 100 / std::pow(10.0, i % 3));
    }
    for (const double positive : numbers) {
        for (const double number : {positive, -positive}) {
            const QByteArray text = writtenNumber(number);
            // The random amounts can be zero; the table of fixed texts above covers it with both
            // signs.
            if (number == 0) {
                continue;
            }
            // Seventeen digits identify a double exactly, so the failing number can be copied from
            // the message.
            ASSERT_EQ(text, shortest(number)) << "of " << std::setprecision(17) << number;
        }
    }
}
