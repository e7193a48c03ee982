#include "model/Json.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <gtest/gtest.h>

namespace {

// What RapidJSON's own pretty writer makes of the text's UTF-8, as key and as value.
QByteArray referenceJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto length = static_cast<rapidjson::SizeType>(utf8.size());
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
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

TEST(JsonWriter, WrittenTextsReadBackUnchanged) {
    const QString text = QStringLiteral("\"кавычки\"\t\\ 😀 \x01 конец");
    JsonWriter out;
    out.beginArray();
    out.value(text);
    out.endArray();
    const auto document = parseJson(out.bytes());
    EXPECT_EQ(JsonValue((*document)[0], QString()).toString(), text);
}
