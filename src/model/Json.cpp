#include "model/Json.h"

#include <QRegularExpression>

#include <cmath>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

struct JsonWriter::Impl {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer{buffer};
};

JsonWriter::JsonWriter() : m_impl(std::make_unique<Impl>()) { m_impl->writer.SetIndent(' ', 2); }

JsonWriter::~JsonWriter() = default;

void JsonWriter::beginObject() { m_impl->writer.StartObject(); }
void JsonWriter::endObject() { m_impl->writer.EndObject(); }
void JsonWriter::beginArray() { m_impl->writer.StartArray(); }
void JsonWriter::endArray() { m_impl->writer.EndArray(); }

void JsonWriter::key(const char* name) { m_impl->writer.Key(name); }

void JsonWriter::key(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    m_impl->writer.Key(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

void JsonWriter::value(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    m_impl->writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

void JsonWriter::value(double number) {
    if (!std::isfinite(number)) {
        throw EncodeError{QStringLiteral("число %1 нельзя записать в JSON").arg(number)};
    }
    m_impl->writer.Double(number);
}

void JsonWriter::value(qint64 number) { m_impl->writer.Int64(number); }
void JsonWriter::value(bool flag) { m_impl->writer.Bool(flag); }
void JsonWriter::value(const QUuid& id) { value(id.toString(QUuid::WithoutBraces).toUpper()); }
void JsonWriter::value(const QDateTime& date) { value(isoDateText(date)); }

QByteArray JsonWriter::bytes() const {
    return QByteArray(m_impl->buffer.GetString(), static_cast<qsizetype>(m_impl->buffer.GetSize()));
}

QString isoDateText(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QDateTime parseIsoDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(text).hasMatch()) {
        return {};
    }
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        return {};
    }
    return date.toUTC();
}

namespace {

QString typeError(const char* expected) { return QStringLiteral("ожидается %1").arg(QLatin1String(expected)); }

} // namespace

void JsonValue::fail(const QString& what) const {
    throw DecodeError{(m_path.isEmpty() ? QStringLiteral("корень") : m_path) + QStringLiteral(": ") + what};
}

QString JsonValue::toString() const {
    if (!m_value->IsString()) {
        fail(typeError("строка"));
    }
    return QString::fromUtf8(m_value->GetString(), static_cast<qsizetype>(m_value->GetStringLength()));
}

double JsonValue::toDouble() const {
    if (!m_value->IsNumber()) {
        fail(typeError("число"));
    }
    return m_value->GetDouble();
}

qint64 JsonValue::toInt() const {
    if (m_value->IsInt64()) {
        return m_value->GetInt64();
    }
    if (m_value->IsDouble()) {
        const double d = m_value->GetDouble();
        // A whole number written with a fraction part of zero ("5.0") still reads.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18) {
            return static_cast<qint64>(d);
        }
    }
    fail(typeError("целое число"));
}

bool JsonValue::toBool() const {
    if (!m_value->IsBool()) {
        fail(typeError("true или false"));
    }
    return m_value->GetBool();
}

QUuid JsonValue::toUuid() const {
    const QString text = toString();
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || id.isNull()) {
        fail(QStringLiteral("неверный UUID «%1»").arg(text));
    }
    return id;
}

QDateTime JsonValue::toDate() const {
    const QString text = toString();
    const QDateTime date = parseIsoDate(text);
    if (!date.isValid()) {
        fail(QStringLiteral("неверная дата «%1»").arg(text));
    }
    return date;
}

QList<JsonValue> JsonValue::elements() const {
    if (!m_value->IsArray()) {
        fail(typeError("массив"));
    }
    QList<JsonValue> list;
    list.reserve(static_cast<qsizetype>(m_value->Size()));
    int index = 0;
    for (const rapidjson::Value& element : m_value->GetArray()) {
        list.append(JsonValue(element, m_path + QStringLiteral("[%1]").arg(index++)));
    }
    return list;
}

QList<QPair<QString, JsonValue>> JsonValue::members() const {
    requireObject();
    QList<QPair<QString, JsonValue>> list;
    for (auto it = m_value->MemberBegin(); it != m_value->MemberEnd(); ++it) {
        const QString name = QString::fromUtf8(it->name.GetString(), it->name.GetStringLength());
        list.append({name, JsonValue(it->value, m_path + QStringLiteral(".") + name)});
    }
    return list;
}

void JsonValue::requireObject() const {
    if (!m_value->IsObject()) {
        fail(typeError("объект"));
    }
}

std::optional<JsonValue> JsonValue::member(const char* key) const {
    requireObject();
    const auto it = m_value->FindMember(key);
    if (it == m_value->MemberEnd() || it->value.IsNull()) {
        return std::nullopt;
    }
    const QString name = QLatin1String(key);
    return JsonValue(it->value, m_path.isEmpty() ? name : m_path + QStringLiteral(".") + name);
}

JsonValue JsonValue::required(const char* key) const {
    if (auto v = member(key)) {
        return *v;
    }
    fail(QStringLiteral("нет ключа «%1»").arg(QLatin1String(key)));
}

std::unique_ptr<rapidjson::Document> parseJson(const QByteArray& bytes) {
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (document->HasParseError()) {
        throw DecodeError{QStringLiteral("ошибка JSON в позиции %1: %2")
                              .arg(document->GetErrorOffset())
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(document->GetParseError())))};
    }
    return document;
}
