#pragma once

// The writer of indented JSON, laid out as RapidJSON's pretty writer lays it out; its callers emit
// the keys of each object in sorted order.

#include "model/JsonError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <string_view>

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

    // Writes into the memory of `buffer` (shared with nothing else), a text of an earlier writer
    // handed back: a large text then costs no fresh memory. Call before anything is written.
    void writeInto(QByteArray buffer);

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
