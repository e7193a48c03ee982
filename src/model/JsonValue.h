#pragma once

// Reading a parsed JSON document: typed access to its values, with the path of the first bad one.

#include "model/JsonError.h"
#include "model/JsonTexts.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>

#include <rapidjson/document.h>

// One JSON value with its path, for decoding. The path is worked out only when it is asked for
// (an error message), by finding the value inside the document it came from. Given `texts`, the
// value and those inside it make their texts through it.
class JsonValue {
public:
    JsonValue(const rapidjson::Value& value, QString path, JsonTexts* texts = nullptr)
        : m_value(&value)
        , m_root(&value)
        , m_rootPath(std::move(path))
        , m_texts(texts) {}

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
    // Calls f(element) for every element in order. Requires an array.
    template <typename F> void forEachElement(F&& f) const {
        requireArray();
        for (const rapidjson::Value& element : m_value->GetArray()) {
            f(child(element));
        }
    }
    // Calls f(key, value) for every member in stored order. Requires an object.
    template <typename F> void forEachMember(F&& f) const {
        requireObject();
        for (auto it = m_value->MemberBegin(); it != m_value->MemberEnd(); ++it) {
            f(std::string_view(it->name.GetString(), it->name.GetStringLength()), child(it->value));
        }
    }

    void requireObject() const;
    void requireArray() const;
    // The member under the key, absent when missing or null. Requires an object.
    std::optional<JsonValue> member(const char* key) const;
    // The member under the key; throws when missing or null.
    JsonValue required(const char* key) const;

    [[noreturn]] void fail(const QString& what) const;
    // The object lacks the key.
    [[noreturn]] void failMissing(std::string_view key) const;

private:
    JsonValue child(const rapidjson::Value& value) const {
        return JsonValue(value, m_root, m_rootPath, m_texts);
    }
    JsonValue(const rapidjson::Value& value, const rapidjson::Value* root, const QString& rootPath,
              JsonTexts* texts)
        : m_value(&value)
        , m_root(root)
        , m_rootPath(rootPath)
        , m_texts(texts) {}

    const rapidjson::Value* m_value;
    const rapidjson::Value* m_root;
    QString m_rootPath;
    JsonTexts* m_texts;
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

// Each element is decoded in its place in the list.
template <typename T> void decode(const JsonValue& v, QList<T>& out) {
    v.requireArray();
    out.clear();
    out.resize(static_cast<qsizetype>(v.raw().Size()));
    T* item = out.data();
    v.forEachElement([&item](const JsonValue& element) { decode(element, *item++); });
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
