#include "model/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>

namespace {

// RapidJSON's output stream into a QByteArray that grows by doubling, so the finished text
// needs no copy.
class ByteArrayStream {
public:
    using Ch = char;
    void Put(char c) {
        if (m_size == m_bytes.size()) {
            m_bytes.resize(std::max<qsizetype>(qsizetype(1) << 16, m_size * 2));
            m_data = m_bytes.data();
        }
        m_data[m_size++] = c;
    }
    void Flush() {}
    // Shares the buffer rather than copying it.
    QByteArray take() {
        m_bytes.truncate(m_size);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    char* m_data = nullptr;
    qsizetype m_size = 0;
};

} // namespace

struct JsonWriter::Impl {
    ByteArrayStream stream;
    rapidjson::PrettyWriter<ByteArrayStream> writer{stream};
};

JsonWriter::JsonWriter()
    : m_impl(std::make_unique<Impl>()) {
    m_impl->writer.SetIndent(' ', 2);
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::beginObject() {
    m_impl->writer.StartObject();
}
void JsonWriter::endObject() {
    m_impl->writer.EndObject();
}
void JsonWriter::beginArray() {
    m_impl->writer.StartArray();
}
void JsonWriter::endArray() {
    m_impl->writer.EndArray();
}

void JsonWriter::key(const char* name) {
    m_impl->writer.Key(name);
}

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

void JsonWriter::value(qint64 number) {
    m_impl->writer.Int64(number);
}
void JsonWriter::value(bool flag) {
    m_impl->writer.Bool(flag);
}
void JsonWriter::value(const QUuid& id) {
    const QByteArray text = id.toByteArray(QUuid::WithoutBraces).toUpper();
    m_impl->writer.String(text.constData(), static_cast<rapidjson::SizeType>(text.size()), true);
}
void JsonWriter::value(const QDateTime& date) {
    // Written, it would make the whole file unreadable on the next load.
    if (!date.isValid()) {
        throw EncodeError{QStringLiteral("неверную дату нельзя записать в JSON")};
    }
    value(isoDateText(date));
}

QByteArray JsonWriter::bytes() const {
    return m_impl->stream.take();
}

QString isoDateText(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    if (day.year() < 0 || day.year() > 9999) {
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
    }
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(),
                  time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, 20);
}

namespace {

// Reads `count` ASCII digits at `pos`, moving past them; -1 when they are not all digits.
int readDigits(QStringView text, qsizetype& pos, int count) {
    if (pos + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        const QChar c = text[pos];
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool expect(QStringView text, qsizetype& pos, char16_t c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The offset from UTC in seconds of "Z", "+hh:mm", "+hhmm" (or "-"), and nothing after it.
std::optional<int> readZone(QStringView text, qsizetype pos) {
    if (expect(text, pos, u'Z')) {
        return pos == text.size() ? std::optional<int>(0) : std::nullopt;
    }
    const bool east = expect(text, pos, u'+');
    if (!east && !expect(text, pos, u'-')) {
        return std::nullopt;
    }
    const int hours = readDigits(text, pos, 2);
    expect(text, pos, u':');
    const int minutes = readDigits(text, pos, 2);
    if (hours < 0 || minutes < 0 || pos != text.size()) {
        return std::nullopt;
    }
    return (east ? 1 : -1) * (hours * 3600 + minutes * 60);
}

} // namespace

QDateTime parseIsoDate(const QString& text) {
    qsizetype pos = 0;
    const int year = readDigits(text, pos, 4);
    const bool dateSeparator = expect(text, pos, u'-');
    const int month = readDigits(text, pos, 2);
    const bool daySeparator = expect(text, pos, u'-');
    const int day = readDigits(text, pos, 2);
    const bool timeSeparator = expect(text, pos, u'T');
    const int hour = readDigits(text, pos, 2);
    const bool minuteSeparator = expect(text, pos, u':');
    const int minute = readDigits(text, pos, 2);
    const bool secondSeparator = expect(text, pos, u':');
    const int second = readDigits(text, pos, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !dateSeparator ||
        !daySeparator || !timeSeparator || !minuteSeparator || !secondSeparator) {
        return {};
    }
    int msec = 0;
    if (expect(text, pos, u'.')) {
        const qsizetype start = pos;
        int scale = 100;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            msec += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return {};
        }
    }
    const std::optional<int> offset = readZone(text, pos);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!offset || !date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
}

namespace {

QString typeError(const char* expected) {
    return QStringLiteral("ожидается %1").arg(QLatin1String(expected));
}

} // namespace

namespace {

// The path from `node` down to `target` ("invoices[3].lines"), or false when it is not inside.
bool findPath(const rapidjson::Value& node, const rapidjson::Value* target, QString& path) {
    if (&node == target) {
        return true;
    }
    if (node.IsObject()) {
        for (auto it = node.MemberBegin(); it != node.MemberEnd(); ++it) {
            if (findPath(it->value, target, path)) {
                path.prepend(QChar(u'.') +
                             QString::fromUtf8(it->name.GetString(), it->name.GetStringLength()));
                return true;
            }
        }
    } else if (node.IsArray()) {
        for (rapidjson::SizeType i = 0; i < node.Size(); ++i) {
            if (findPath(node[i], target, path)) {
                path.prepend(QStringLiteral("[%1]").arg(i));
                return true;
            }
        }
    }
    return false;
}

} // namespace

QString JsonValue::path() const {
    QString within;
    findPath(*m_root, m_value, within);
    if (m_rootPath.isEmpty() && within.startsWith(QChar(u'.'))) {
        within.remove(0, 1);
    }
    return m_rootPath + within;
}

void JsonValue::fail(const QString& what) const {
    const QString where = path();
    throw DecodeError{(where.isEmpty() ? QStringLiteral("корень") : where) + QStringLiteral(": ") + what};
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
    if (!m_value->IsString()) {
        fail(typeError("строка"));
    }
    const QLatin1StringView text(m_value->GetString(), static_cast<qsizetype>(m_value->GetStringLength()));
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || id.isNull()) {
        fail(QStringLiteral("неверный UUID «%1»").arg(toString()));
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
    for (const rapidjson::Value& element : m_value->GetArray()) {
        list.append(child(element));
    }
    return list;
}

QList<QPair<QString, JsonValue>> JsonValue::members() const {
    requireObject();
    QList<QPair<QString, JsonValue>> list;
    for (auto it = m_value->MemberBegin(); it != m_value->MemberEnd(); ++it) {
        const QString name = QString::fromUtf8(it->name.GetString(), it->name.GetStringLength());
        list.append({name, child(it->value)});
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
    return child(it->value);
}

JsonValue JsonValue::required(const char* key) const {
    if (auto v = member(key)) {
        return *v;
    }
    fail(QStringLiteral("нет ключа «%1»").arg(QLatin1String(key)));
}

namespace {

void throwIfFailed(const rapidjson::Document& document) {
    if (document.HasParseError()) {
        throw DecodeError{QStringLiteral("ошибка JSON в позиции %1: %2")
                              .arg(document.GetErrorOffset())
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(document.GetParseError())))};
    }
}

} // namespace

std::unique_ptr<rapidjson::Document> parseJson(const QByteArray& bytes) {
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse(bytes.constData(), static_cast<size_t>(bytes.size()));
    throwIfFailed(*document);
    return document;
}

std::unique_ptr<rapidjson::Document> parseJsonInPlace(QByteArray& buffer) {
    auto document = std::make_unique<rapidjson::Document>();
    document->ParseInsitu(buffer.data());
    throwIfFailed(*document);
    return document;
}
