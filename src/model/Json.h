#pragma once

// A small adapter over RapidJSON: a writer whose callers emit keys in sorted order, and a reader
// of objects that reports the path of the first bad value.

#include <QByteArray>
#include <QIODevice>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <string_view>

#include <rapidjson/document.h>

struct DecodeError {
    QString message; // names the key path, e.g. "invoices[3].lines[0].qty"
};

struct EncodeError {
    QString message;
};

class JsonWriter {
public:
    JsonWriter();
    ~JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const char* name);
    void key(std::string_view name);
    void key(const QString& name);

    // Whether fields marked secret (JsonFields.h) are written; they are not unless asked for.
    bool writesSecrets() const { return m_writesSecrets; }
    void setWritesSecrets(bool write) { m_writesSecrets = write; }

    void value(const QString& text);
    void value(double number); // throws EncodeError when not finite
    void value(qint64 number);
    void value(bool flag);
    void value(const QUuid& id);
    void value(const QDateTime& date); // throws EncodeError when invalid

    template <typename T> void field(const char* name, const T& v) {
        key(name);
        write(v);
    }
    // Absent values are left out.
    template <typename T> void field(const char* name, const std::optional<T>& v) {
        if (v) {
            field(name, *v);
        }
    }

    template <typename T> void write(const T& v);

    QByteArray bytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_writesSecrets = false;
};

// Writers of the primitives, so that JsonWriter::write finds them alongside the records' encoders.
inline void encode(JsonWriter& out, const QString& v) {
    out.value(v);
}
inline void encode(JsonWriter& out, double v) {
    out.value(v);
}
inline void encode(JsonWriter& out, qint64 v) {
    out.value(v);
}
inline void encode(JsonWriter& out, bool v) {
    out.value(v);
}
inline void encode(JsonWriter& out, const QUuid& v) {
    out.value(v);
}
inline void encode(JsonWriter& out, const QDateTime& v) {
    out.value(v);
}

template <typename T> void encode(JsonWriter& out, const QList<T>& list) {
    out.beginArray();
    for (const T& element : list) {
        encode(out, element);
    }
    out.endArray();
}

template <typename T> void encode(JsonWriter& out, const QMap<QString, T>& map) {
    out.beginObject(); // QMap iterates in key order
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.key(it.key());
        encode(out, it.value());
    }
    out.endObject();
}

template <typename T> void JsonWriter::write(const T& v) {
    encode(*this, v);
}

// The UTC form of the data file: whole seconds and "Z".
QString isoDateText(const QDateTime& date);
// Reads "yyyy-MM-ddTHH:mm:ss" with "Z" or an offset, optionally with a fraction; invalid otherwise.
QDateTime parseIsoDate(const QString& text);

// One JSON value with its path, for decoding. The path is worked out only when it is asked for
// (an error message), by finding the value inside the document it came from.
class JsonValue {
public:
    JsonValue(const rapidjson::Value& value, QString path)
        : m_value(&value)
        , m_root(&value)
        , m_rootPath(std::move(path)) {}

    QString path() const;
    bool isNull() const { return m_value->IsNull(); }
    const rapidjson::Value& raw() const { return *m_value; }

    // Throw DecodeError when the type is wrong.
    QString toString() const;
    double toDouble() const;
    qint64 toInt() const;
    bool toBool() const;
    QUuid toUuid() const;
    QDateTime toDate() const;
    QList<JsonValue> elements() const;
    QList<QPair<QString, JsonValue>> members() const;
    // Calls f(key, value) for every member in stored order. Requires an object.
    template <typename F> void forEachMember(F&& f) const {
        requireObject();
        for (auto it = m_value->MemberBegin(); it != m_value->MemberEnd(); ++it) {
            f(std::string_view(it->name.GetString(), it->name.GetStringLength()), child(it->value));
        }
    }

    void requireObject() const;
    // The member under the key, absent when missing or null. Requires an object.
    std::optional<JsonValue> member(const char* key) const;
    // The member under the key; throws when missing or null.
    JsonValue required(const char* key) const;

    [[noreturn]] void fail(const QString& what) const;
    // The object lacks the key.
    [[noreturn]] void failMissing(std::string_view key) const;

private:
    JsonValue child(const rapidjson::Value& value) const { return JsonValue(value, m_root, m_rootPath); }
    JsonValue(const rapidjson::Value& value, const rapidjson::Value* root, const QString& rootPath)
        : m_value(&value)
        , m_root(root)
        , m_rootPath(rootPath) {}

    const rapidjson::Value* m_value;
    const rapidjson::Value* m_root;
    QString m_rootPath;
};

// Decoding of the primitives; records add their own overloads of decode(JsonValue, T&).
inline void decode(const JsonValue& v, QString& out) {
    out = v.toString();
}
inline void decode(const JsonValue& v, double& out) {
    out = v.toDouble();
}
inline void decode(const JsonValue& v, qint64& out) {
    out = v.toInt();
}
inline void decode(const JsonValue& v, bool& out) {
    out = v.toBool();
}
inline void decode(const JsonValue& v, QUuid& out) {
    out = v.toUuid();
}
inline void decode(const JsonValue& v, QDateTime& out) {
    out = v.toDate();
}

template <typename T> void decode(const JsonValue& v, QList<T>& out) {
    const QList<JsonValue> elements = v.elements();
    out.clear();
    out.reserve(elements.size());
    for (const JsonValue& element : elements) {
        T item;
        decode(element, item);
        out.append(std::move(item));
    }
}

template <typename T> void decode(const JsonValue& v, QMap<QString, T>& out) {
    out.clear();
    for (const auto& [name, element] : v.members()) {
        T item;
        decode(element, item);
        out.insert(name, std::move(item));
    }
}

// Strict: the key must be present and not null.
template <typename T> void readRequired(const JsonValue& object, const char* key, T& out) {
    decode(object.required(key), out);
}

// The memory of a parsed document, in one block: its text, which the reader parses in place and
// follows with NULs, and then the first chunk of the document's values.
class JsonDocumentMemory {
public:
    explicit JsonDocumentMemory(size_t textSize);

protected:
    struct FreeBlock {
        void operator()(char* block) const;
    };
    size_t m_textSize;
    std::unique_ptr<char, FreeBlock> m_block; // outlives the pool, whose first chunk it holds
    rapidjson::MemoryPoolAllocator<> m_pool;
};

// A document together with the text its strings point into: made for a text of a given size,
// filled, then parsed.
class JsonDocument : private JsonDocumentMemory, public rapidjson::Document {
public:
    explicit JsonDocument(size_t textSize)
        : JsonDocumentMemory(textSize)
        , rapidjson::Document(&m_pool) {}
    char* text() { return m_block.get(); }
    size_t textSize() const { return m_textSize; }

    // Parses the text in place; throws DecodeError on anything but one whole document of UTF-8
    // JSON: malformed JSON, bytes that are not UTF-8, control bytes outside escapes, anything after
    // the value, a key twice in one object, a number beyond the range of a double. Numbers read
    // exactly (the nearest double to their text).
    void parse();
};

// A copy of the bytes as the text of a document, not parsed yet.
std::unique_ptr<JsonDocument> jsonText(const QByteArray& bytes);
// The same, parsed (JsonDocument::parse()).
std::unique_ptr<JsonDocument> parseJson(const QByteArray& bytes);
// The whole content of an open file as the text of a document, not parsed yet; null when it
// cannot be read.
std::unique_ptr<JsonDocument> readJsonText(QIODevice& file);
