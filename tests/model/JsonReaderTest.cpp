/*
 * Pins down what parseJson() accepts, what it refuses and with which exact message, and then how
 * JsonValue converts the parsed values. Most tests are tables: a row holds the bytes and the
 * expected error, parseError() turns the thrown DecodeError into a text, and an empty text means
 * the document was loaded. Positions in the messages count bytes from 0, not letters. Nesting
 * depth, text length and the offset of a fault are varied on purpose, because the reader works by
 * recursion and scans in blocks.
 */
#include "model/JsonDocument.h"
#include "model/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Only DecodeError is caught; another exception would escape and fail the test by itself.
QString parseError(const QByteArray& bytes) {
    try {
        parseJson(bytes);
    } catch (const DecodeError& error) {
        return error.message;
    }
    return QString();
}

} // namespace

TEST(JsonReader, RefusesWhatIsNotOneWellFormedValue) {
    struct Case {
        const char* what;
        // Rows with a NUL byte pass their length explicitly, as the constructor would otherwise
        // stop at the NUL and lose what follows. "{}", one NUL and the 16 bytes after it make 19.
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {"Windows-1251 text", "{\"name\": \"\xCE\xCE\xCE\"}",
         QStringLiteral("ошибка JSON в позиции 10: текст не в кодировке UTF-8")},
        {"overlong encoding", "[\"\xC0\xAF\"]",
         QStringLiteral("ошибка JSON в позиции 2: текст не в кодировке UTF-8")},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]",
         QStringLiteral("ошибка JSON в позиции 2: текст не в кодировке UTF-8")},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]",
         QStringLiteral("ошибка JSON в позиции 2: текст не в кодировке UTF-8")},
        {"cut-off letter", "[\"\xD0\"]",
         QStringLiteral("ошибка JSON в позиции 2: текст не в кодировке UTF-8")},
        {"NUL and more text after the value", QByteArray("{}\0{\"invoices\": []}", 19),
         QStringLiteral("ошибка JSON в позиции 2: после значения есть ещё данные")},
        {"NUL alone after the value", QByteArray("[1]\n\0", 5),
         QStringLiteral("ошибка JSON в позиции 4: после значения есть ещё данные")},
        {"a second value", "{} []",
         QStringLiteral("ошибка JSON в позиции 3: после значения есть ещё данные")},
        {"NUL inside a text", QByteArray("[\"a\0b\"]", 7),
         QStringLiteral("ошибка JSON в позиции 3: строка не закрыта кавычкой")},
        {"control byte 0x01", "[\"a\x01\"]", QStringLiteral("ошибка JSON в позиции 3: управляющий символ")},
        {"control byte 0x1A", "[\"a\x1A\"]", QStringLiteral("ошибка JSON в позиции 3: управляющий символ")},
        {"control byte outside a text",
         "[1,\x1F"
         "2]",
         QStringLiteral("ошибка JSON в позиции 3: управляющий символ")},
        {"tab inside a text", "[\"a\tb\"]",
         QStringLiteral("ошибка JSON в позиции 3: управляющий символ внутри строки")},
        {"control byte 0x1F after 16 letters", "[\"abcdefghijklmnopqrstuvwxyz\x1F\"]",
         QStringLiteral("ошибка JSON в позиции 28: управляющий символ")},
        {"key twice at the top", R"({"invoices": [], "items": [], "invoices": []})",
         QStringLiteral("ошибка JSON в позиции 40: ключ «invoices» повторяется")},
        {"key twice deep inside", R"({"invoices": [{"lines": [{"qty": 1, "qty": 2}]}]})",
         QStringLiteral("ошибка JSON в позиции 41: ключ «qty» повторяется")},
        {"key twice in an unknown object", R"({"later": {"ключ": 1, "ключ": 2}})",
         QStringLiteral("ошибка JSON в позиции 36: ключ «ключ» повторяется")},
        {"number beyond a double by its exponent", "[1e400]",
         QStringLiteral("ошибка JSON в позиции 1: число вне диапазона")},
        {"number beyond a double by its digits", "[2051e308]",
         QStringLiteral("ошибка JSON в позиции 1: число 2051e308 вне диапазона")},
        {"negative number beyond a double", "[-1.8e308]",
         QStringLiteral("ошибка JSON в позиции 1: число -1.8e308 вне диапазона")},
        {"nothing", "", QStringLiteral("ошибка JSON в позиции 0: документ пуст")},
        {"missing comma", "[1 2]", QStringLiteral("ошибка JSON в позиции 3: ожидается запятая или «]»")},
        {"lone high surrogate escape", R"(["ab\ud800"])",
         QStringLiteral("ошибка JSON в позиции 4: непарный суррогат в \\u")},
        {"lone low surrogate escape", R"(["ab\udc00"])",
         QStringLiteral("ошибка JSON в позиции 4: непарный суррогат в \\u")},
        {"lone low surrogate escape in capitals", R"({"a\uDFFF": 1})",
         QStringLiteral("ошибка JSON в позиции 3: непарный суррогат в \\u")},
        {"low surrogate escape after a pair", R"(["\ud83d\ude00\udc00"])",
         QStringLiteral("ошибка JSON в позиции 14: непарный суррогат в \\u")},
        {"low surrogate escape after another text's high one", R"(["\ud83d", "\ude00"])",
         QStringLiteral("ошибка JSON в позиции 2: непарный суррогат в \\u")},
        {"lone low surrogate escape after a fault", R"([1 "\udc00"])",
         QStringLiteral("ошибка JSON в позиции 3: ожидается запятая или «]»")},
        {"fault after a lone low surrogate escape", R"(["\udc00" 1])",
         QStringLiteral("ошибка JSON в позиции 2: непарный суррогат в \\u")},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to a failure, as the compared texts alone do not tell
        // which row it was.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.bytes), c.error);
    }
}

// The counterpart of the refusals: each row comes close to a rule without breaking it, so a check
// made too strict fails here.
TEST(JsonReader, AcceptsWhatLooksCloseToARefusal) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"white space after the value", "{\"a\": 1}\n\t \r\n"},
        {"the same key in sibling objects", R"([{"id": 1}, {"id": 2}])"},
        {"the same key inside and outside", R"({"id": {"id": {"id": 1}}, "x": {"id": 2}})"},
        {"keys that differ only in the middle", R"({"abc": 1, "axc": 2, "ayc": 3, "a": 4, "c": 5})"},
        {"letters of every length", "[\"Ё ё € 😀 \\u0001\"]"},
        {"surrogate pair escape", R"(["\ud83d\ude00 \uDBFF\uDFFF"])"},
        {"escaped backslash before udc00", R"(["\\udc00", "\\\\udc00"])"},
        {"escapes just below and above the low surrogates", R"(["\udbff\udc00\ue000\ud7ff"])"},
        {"tiny number", "[1e-400]"},
        {"largest double", "[1.7976931348623157e308]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.bytes), QString());
    }
}

// An object's keys are its own: once an inner object is closed, its keys say nothing about the keys
// that follow in the objects around it, at any size of either.
TEST(JsonReader, KeysOfAClosedObjectDoNotCountForTheOuterOne) {
    // Gives the members without braces, as in "k0": 0, "k1": 1, so that a row can put them before,
    // inside or after another object.
    const auto manyKeys = [](const char* prefix, int count) {
        QByteArray keys;
        for (int i = 0; i < count; ++i) {
            keys += (i ? ", \"" : "\"") + QByteArray(prefix) + QByteArray::number(i) +
                    "\": " + QByteArray::number(i);
        }
        return keys;
    };
    // The same forty members are reused inside and outside of an inner object, so each key comes
    // up again once the object that held it is closed.
    const QByteArray many = manyKeys("k", 40);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString repeated; // empty: the file loads
    };
    // The rows go both ways. Keys of a closed object must be forgotten: in {"a": {"b": 1}, "b": 2}
    // the second "b" is new to the outer object. Keys of an object still open must survive the
    // inner one: in {"a": {"b": 1}, "b": 2, "a": 3} the last "a" is a repeat.
    const Case cases[] = {
        {"inner key again in the outer object", R"({"a": {"b": 1}, "b": 2})", {}},
        {"keys of every level again after it closed",
         R"({"a": {"b": {"c": 1}, "c": 2}, "b": {"c": 3}, "c": 4})",
         {}},
        {"records of a list repeating the outer keys",
         R"({"id": 0, "lines": [{"id": 1, "name": "а"}, {"id": 2, "name": "б"}], "name": "в"})",
         {}},
        // "r" and "b" share the fingerprint that spares most comparisons.
        {"an inner key again after a look-alike outer key", R"({"r": 0, "in": {"b": 1}, "b": 2})", {}},
        {"a small inner object, then enough outer keys for a big one",
         "{\"in\": {\"k3\": 1, \"b\": 2}, " + many + ", \"b\": 3}",
         {}},
        {"a big inner object, then its keys outside", "{\"m\": {" + many + "}, " + many + "}", {}},
        {"a big outer object, an inner one between its keys",
         "{" + manyKeys("o", 20) + ", \"in\": {" + many + "}, " + many + "}",
         {}},
        {"outer key again after an inner object", R"({"a": {"b": 1}, "b": 2, "a": 3})", QStringLiteral("a")},
        {"a middle object's key again after its inner one", R"({"a": {"b": 1, "c": {"b": 2}, "b": 3}})",
         QStringLiteral("b")},
        {"a big object's key again after an inner one", "{" + many + ", \"in\": {\"x\": 1}, \"k7\": 0}",
         QStringLiteral("k7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = parseError(c.bytes);
        if (c.repeated.isEmpty()) {
            EXPECT_EQ(error, QString());
        } else {
            // Only the end of the message is compared, so these rows fix which key is repeated but
            // not the position.
            EXPECT_TRUE(error.endsWith(QStringLiteral("ключ «%1» повторяется").arg(c.repeated)))
                << error.toStdString();
        }
    }
}

// 10007 is prime and 7919 is not a multiple of it, so i * 7919 % 10007 differs for each i below
// 3000. The keys come in scattered order: 0, 7919, 5831 and so on.
TEST(JsonReader, ManyKeysInOneObjectAreAllCheckedAgainstEachOther) {
    QByteArray distinct = "{";
    for (int i = 0; i < 3000; ++i) {
        distinct +=
            (i ? ", \"" : "\"") + QByteArray::number(i * 7919 % 10007) + "\": " + QByteArray::number(i);
    }
    EXPECT_EQ(parseError(distinct + "}"), QString());
    // 1500 * 7919 % 10007 is 191, a key from the middle of the list, so remembering only the first
    // or the latest keys would not find the repeat.
    EXPECT_TRUE(parseError(distinct + ", \"" + QByteArray::number(1500 * 7919 % 10007) + "\": 0}")
                    .endsWith(QStringLiteral("повторяется")));
}

// The integers sit on the borders of the types. 9223372036854775807 is the largest signed value,
// 18446744073709551615 fits only the unsigned type, and one more fits neither and becomes a
// double. That last value is 2 to the power of 64, which a double holds exactly, so it can be
// compared with ==.
TEST(JsonReader, NumbersKeepTheirKind) {
    const auto document =
        parseJson("[5, -5, 9223372036854775807, 18446744073709551615, 18446744073709551616, "
                  "5.0, 1e-400, -0.0]");
    // The reference points into the document, which has to stay alive while the values are read.
    const rapidjson::Value& v = *document;
    EXPECT_TRUE(v[0].IsInt64() && v[0].GetInt64() == 5);
    EXPECT_TRUE(v[1].IsInt64() && v[1].GetInt64() == -5);
    EXPECT_TRUE(v[2].IsInt64() && v[2].GetInt64() == 9223372036854775807LL);
    EXPECT_TRUE(v[3].IsUint64() && !v[3].IsInt64() && v[3].GetUint64() == 18446744073709551615ULL);
    EXPECT_TRUE(v[4].IsDouble() && v[4].GetDouble() == 18446744073709551616.0);
    EXPECT_TRUE(v[5].IsDouble() && v[5].GetDouble() == 5.0);
    EXPECT_TRUE(v[6].IsDouble() && v[6].GetDouble() == 0.0);
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(v[7].IsDouble() && std::signbit(v[7].GetDouble()));
}

TEST(JsonReader, DecodeErrorsAreReadableRussian) {
    struct Case {
        QByteArray bytes;
        // The accessor under test. Its result is dropped, since only the exception matters.
        std::function<void(const JsonValue&)> read;
        QString error;
    };
    const Case cases[] = {
        {R"({"a": 1})", [](const JsonValue& v) { v.toString(); }, QStringLiteral("a: ожидается строка")},
        {R"({"a": "1"})", [](const JsonValue& v) { v.toDouble(); }, QStringLiteral("a: ожидается число")},
        {R"({"a": []})", [](const JsonValue& v) { v.requireObject(); },
         QStringLiteral("a: ожидается объект")},
        {R"({"a": {}})", [](const JsonValue& v) { v.elements(); }, QStringLiteral("a: ожидается массив")},
        {R"({"a": 1.5})", [](const JsonValue& v) { v.toInt(); }, QStringLiteral("a: ожидается целое число")},
        {R"({"a": 0})", [](const JsonValue& v) { v.toBool(); },
         QStringLiteral("a: ожидается true или false")},
        {R"({"a": {}})", [](const JsonValue& v) { v.required("ключ"); },
         QStringLiteral("a: нет ключа «ключ»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // Parsing stays outside the try block, so a document that fails to parse is not taken for
        // the conversion error under test.
        const auto document = parseJson(c.bytes);
        try {
            // The outer value starts with an empty path, and required("a") gives the member the
            // path "a" that opens each expected message.
            c.read(JsonValue(*document, QString()).required("a"));
            // Reached only when the accessor accepted a value of the wrong type.
            ADD_FAILURE() << "read";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.message, c.error);
        }
    }
}

TEST(JsonReader, UuidsOfAnyHexAreRead) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Both capitals and small letters are valid. The refused texts are a digit G, a missing hyphen
    // made up for by one more digit (still 36 characters), braces, no hyphens at all, and an empty
    // text.
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000000", true},  {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},  {"6F9619FF-8B86-D011-B42D-00C04FC964FG", false},
        {"6F9619FF-8B86-D011-B42D00C04FC964FF0", false}, {"{6F9619FF-8B86-D011-B42D-00C04FC964F}", false},
        {"6F9619FF8B86D011B42D00C04FC964FF", false},     {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto document = parseJson(QByteArray("[\"") + c.text + "\"]");
        const JsonValue value((*document)[0], QString());
        if (c.valid) {
            EXPECT_EQ(value.toUuid(), QUuid::fromString(QLatin1StringView(c.text)));
        } else {
            // There is no value to compare for a refused text, so only the exception is checked.
            EXPECT_THROW(value.toUuid(), DecodeError);
        }
    }
}

// Under AddressSanitizer this shows that no SIMD scan loads past the text: each length ends the
// text at another place of a 16-byte block.
TEST(JsonReader, TextsOfEveryLengthAreReadWithinTheirBuffer) {
    // 48 lengths cover three blocks of 16 bytes, so the end of the text falls on each offset
    // within a block.
    for (int spaces = 0; spaces < 48; ++spaces) {
        SCOPED_TRACE(spaces);
        // The same count pads the string and the white space after the document, so both scans
        // meet their end at changing places.
        const QByteArray text = "{\"a\": \"" + QByteArray(spaces, 'x') + "\"}" + QByteArray(spaces, ' ');
        EXPECT_EQ(parseError(text), QString());
        // Without the closing quote, the scan must stop at the end of the buffer. The bracket and
        // the quote take two bytes, so with 5 letters the error is at 7, the length of the whole
        // input.
        EXPECT_EQ(parseError("[\"" + QByteArray(spaces, 'x')),
                  QStringLiteral("ошибка JSON в позиции %1: строка не закрыта кавычкой").arg(spaces + 2));
    }
}

// The reader descends by recursion: without a bound, 100 kB of brackets overflow the stack.
TEST(JsonReader, NestingIsBoundedWhereverItIs) {
    // An empty `close` leaves all levels open. The bound must be met on the way down, before the
    // missing brackets matter.
    const auto nested = [](int levels, const QByteArray& open, const QByteArray& close) {
        return open.repeated(levels) + close.repeated(levels);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        QString error;
    };
    // The position is one past the bracket that opens level 513. Arrays take one byte a level, so
    // that is 513. Objects take five for {"a": and give 512 * 5 + 1 = 2561. The mixed row takes
    // six bytes for two levels: 256 * 6 + 1 = 1537. In the record row 14 bytes open two levels,
    // 510 more fit, and the error is at 14 + 510 + 1 = 525. The last row reaches 512 twice, which
    // passes only if closing a level gives it back; the inserted {} is its innermost value and the
    // 512th level.
    const Case cases[] = {
        {"50 000 arrays", nested(50000, "[", "]"),
         QStringLiteral("ошибка JSON в позиции 513: вложенность глубже 512 уровней")},
        {"50 000 objects", nested(50000, "{\"a\":", "}"),
         QStringLiteral("ошибка JSON в позиции 2561: вложенность глубже 512 уровней")},
        {"arrays and objects by turns, unclosed", nested(25000, "[{\"k\":", ""),
         QStringLiteral("ошибка JSON в позиции 1537: вложенность глубже 512 уровней")},
        {"deep inside a record", "{\"invoices\": [" + nested(600, "[", "]") + "]}",
         QStringLiteral("ошибка JSON в позиции 525: вложенность глубже 512 уровней")},
        {"513 levels", nested(513, "[", "]"),
         QStringLiteral("ошибка JSON в позиции 513: вложенность глубже 512 уровней")},
        {"512 levels", nested(512, "[", "]"), QString()},
        {"512 levels, twice in a row",
         "[" + nested(511, "[", "]") + "," + nested(510, "{\"a\":", "}").insert(510 * 5, "{}") + "]",
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.bytes), c.error);
    }
}

// A byte no text may hold is found where it is in a long text of letters of every length, whatever
// its offset within the blocks the reader checks at a time.
TEST(JsonReader, AForbiddenByteIsFoundAtAnyOffsetOfALongText) {
    // The sample mixes letters of one to four bytes, so the fault meets different neighbours as it
    // moves along.
    const QByteArray letters = QStringLiteral("Счёт № 17 «Ромашка» € 😀 ").repeated(4).toUtf8();
    const struct {
        const char* what;
        QByteArray bytes;
        QString error;
    } faults[] = {
        {"control byte 0x1A", "\x1A", QStringLiteral("управляющий символ")},
        {"control byte 0x01", "\x01", QStringLiteral("управляющий символ")},
        {"lone continuation byte", "\x80", QStringLiteral("текст не в кодировке UTF-8")},
        {"cut-off letter", "\xD0", QStringLiteral("текст не в кодировке UTF-8")},
        {"overlong encoding", "\xC1\xBF", QStringLiteral("текст не в кодировке UTF-8")},
        {"encoded surrogate", "\xED\xA0\x80", QStringLiteral("текст не в кодировке UTF-8")},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("текст не в кодировке UTF-8")},
    };
    // The text must load without a fault first; otherwise the errors below could come from the
    // sample itself.
    ASSERT_EQ(parseError("[\"" + letters + "\"]"), QString());
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Every offset between whole letters, up to beyond two blocks of the scan.
        for (qsizetype at = 0; at <= letters.size(); ++at) {
            // A byte of the form 10xxxxxx continues a letter, and inserting before it would cut
            // that letter, so the error would be at the letter's start instead. The first letter
            // is D0 A1, so offset 1 is skipped. The length is tested first because the last offset
            // is the end of the text, where no letter stands.
            if (at < letters.size() && (static_cast<unsigned char>(letters[at]) & 0xC0) == 0x80) {
                continue;
            }
            const QByteArray text = "[\"" + letters.left(at) + fault.bytes + letters.mid(at) + "\"]";
            // The opening bracket and quote shift each offset by two.
            const QString expected = QStringLiteral("ошибка JSON в позиции %1: ").arg(at + 2) + fault.error;
            // Stops at the first wrong offset, as one mistake in the scan would likely repeat for
            // many of them.
            ASSERT_EQ(parseError(text), expected) << "at " << at;
        }
    }
}
