#include "model/Json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// RapidJSON's output stream into a QByteArray that grows by doubling, so the finished text
// needs no copy. The writer reserves room for each token and then puts its bytes unchecked.
class ByteArrayStream {
public:
    using Ch = char;
    void Put(char c) {
        reserve(1);
        m_data[m_size++] = c;
    }
    void reserve(qsizetype count) {
        if (m_size + count > m_bytes.size()) {
            m_bytes.resize(std::max({qsizetype(1) << 16, m_size * 2, m_size + count}));
            m_data = m_bytes.data();
        }
    }
    void putUnchecked(char c) { m_data[m_size++] = c; }
    void putRepeated(char c, qsizetype count) {
        reserve(count);
        std::memset(m_data + m_size, c, static_cast<size_t>(count));
        m_size += count;
    }
    // A JSON string, quoted and escaped as RapidJSON's writer does it, of UTF-8 bytes.
    void putQuoted(const char* utf8, qsizetype length) {
        reserve(2 + 6 * length);
        char* out = m_data + m_size;
        *out++ = '"';
        for (qsizetype i = 0; i < length; ++i) {
            out = putByte(out, static_cast<unsigned char>(utf8[i]));
        }
        *out++ = '"';
        m_size = out - m_data;
    }
    // The same of a text, converted to UTF-8 on the way. Texts with surrogates take Qt's
    // conversion, which also settles how unpaired ones are written.
    void putQuoted(QStringView text) {
        reserve(2 + 6 * text.size());
        char* out = m_data + m_size;
        *out++ = '"';
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                out = putByte(out, static_cast<unsigned char>(u));
            } else if (u < 0x800) {
                *out++ = static_cast<char>(0xC0 | (u >> 6));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (QChar::isSurrogate(u)) {
                const QByteArray utf8 = text.toUtf8();
                putQuoted(utf8.constData(), utf8.size());
                return;
            } else {
                *out++ = static_cast<char>(0xE0 | (u >> 12));
                *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        *out++ = '"';
        m_size = out - m_data;
    }
    void Flush() {}
    // Shares the buffer rather than copying it.
    QByteArray take() {
        m_bytes.truncate(m_size);
        return m_bytes;
    }

private:
    // One byte of a string's content: control characters, the quote and the backslash escaped.
    static char* putByte(char* out, unsigned char byte) {
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            *out++ = static_cast<char>(byte);
            return out;
        }
        *out++ = '\\';
        switch (byte) {
        case '"':
        case '\\':
            *out++ = static_cast<char>(byte);
            break;
        case '\b':
            *out++ = 'b';
            break;
        case '\t':
            *out++ = 't';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\r':
            *out++ = 'r';
            break;
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHexDigits[byte >> 4];
            *out++ = kHexDigits[byte & 0xF];
        }
        return out;
    }

    QByteArray m_bytes;
    char* m_data = nullptr;
    qsizetype m_size = 0;
};

// Found by RapidJSON's writer through argument lookup, in place of its byte-by-byte defaults.
void PutReserve(ByteArrayStream& stream, size_t count) {
    stream.reserve(static_cast<qsizetype>(count));
}
void PutUnsafe(ByteArrayStream& stream, char c) {
    stream.putUnchecked(c);
}
void PutN(ByteArrayStream& stream, char c, size_t count) {
    stream.putRepeated(c, static_cast<qsizetype>(count));
}

// Two decimal digits of 0..99.
char* putTwoDigits(char* out, int value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

constexpr qsizetype kIsoDateLength = 20;

constexpr size_t kDoubleTextCapacity = 64;

// The shortest text that reads back as the finite `number`, laid out as RapidJSON lays out doubles
// ("5.0", "0.001", "1e21", "-0.0").
qsizetype formatDouble(double number, char* text) {
    char* out = text;
    if (std::signbit(number)) {
        *out++ = '-';
        number = -number;
    }
    if (number == 0) {
        std::memcpy(out, "0.0", 3);
        return out + 3 - text;
    }
    // "d.ddde±x": the significant digits, then the power of ten of the last one.
    char scientific[kDoubleTextCapacity];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific).ptr;
    const char* mark = std::find(static_cast<const char*>(scientific), end, 'e');
    int digits = 0;
    for (const char* c = scientific; c < mark; ++c) {
        if (*c != '.') {
            out[digits++] = *c;
        }
    }
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);
    constexpr int kAllDecimals = 324; // RapidJSON's default: no rounding
    return rapidjson::internal::Prettify(out, digits, exponent - (digits - 1), kAllDecimals) - text;
}

// "yyyy-MM-ddTHH:mm:ssZ" of the UTC date into `text`; false when invalid or the year has no
// four digits.
bool formatIsoDate(const QDateTime& date, char* text) {
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    if (!utc.isValid() || day.year() < 0 || day.year() > 9999) {
        return false;
    }
    char* out = putTwoDigits(text, day.year() / 100);
    out = putTwoDigits(out, day.year() % 100);
    *out++ = '-';
    out = putTwoDigits(out, day.month());
    *out++ = '-';
    out = putTwoDigits(out, day.day());
    *out++ = 'T';
    out = putTwoDigits(out, time.hour());
    *out++ = ':';
    out = putTwoDigits(out, time.minute());
    *out++ = ':';
    out = putTwoDigits(out, time.second());
    *out = 'Z';
    return true;
}

} // namespace

struct JsonWriter::Impl {
    ByteArrayStream stream;
    rapidjson::PrettyWriter<ByteArrayStream> writer{stream};

    // Strings go straight into the stream: the writer puts only what comes before them (comma,
    // colon, indent), through an empty raw value.
    void string(const char* text, size_t length) {
        writer.RawValue("", 0, rapidjson::kStringType);
        stream.putQuoted(text, static_cast<qsizetype>(length));
    }
    void string(const QString& text) {
        writer.RawValue("", 0, rapidjson::kStringType);
        stream.putQuoted(text);
    }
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
    m_impl->string(name, std::strlen(name));
}

void JsonWriter::key(std::string_view name) {
    m_impl->string(name.data(), name.size());
}

void JsonWriter::key(const QString& name) {
    m_impl->string(name);
}

void JsonWriter::value(const QString& text) {
    m_impl->string(text);
}

void JsonWriter::value(double number) {
    if (!std::isfinite(number)) {
        throw EncodeError{QStringLiteral("число %1 нельзя записать в JSON").arg(number)};
    }
    char text[kDoubleTextCapacity];
    const qsizetype length = formatDouble(number, text);
    m_impl->writer.RawValue(text, static_cast<size_t>(length), rapidjson::kNumberType);
}

void JsonWriter::value(qint64 number) {
    m_impl->writer.Int64(number);
}
void JsonWriter::value(bool flag) {
    m_impl->writer.Bool(flag);
}
void JsonWriter::value(const QUuid& id) {
    // Upper-case hex in the 8-4-4-4-12 groups.
    const QByteArray bytes = id.toRfc4122();
    char text[36];
    char* out = text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *out++ = '-';
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *out++ = kHexDigits[byte >> 4];
        *out++ = kHexDigits[byte & 0xF];
    }
    m_impl->string(text, sizeof text);
}
void JsonWriter::value(const QDateTime& date) {
    // Written, it would make the whole file unreadable on the next load.
    if (!date.isValid()) {
        throw EncodeError{QStringLiteral("неверную дату нельзя записать в JSON")};
    }
    char text[kIsoDateLength];
    if (formatIsoDate(date, text)) {
        m_impl->string(text, sizeof text);
    } else {
        value(isoDateText(date));
    }
}

QByteArray JsonWriter::bytes() const {
    return m_impl->stream.take();
}

QString isoDateText(const QDateTime& date) {
    char text[kIsoDateLength];
    if (!formatIsoDate(date, text)) {
        return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
    }
    return QString::fromLatin1(text, kIsoDateLength);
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

QDateTime parseIsoDateView(QStringView text) {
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

} // namespace

QDateTime parseIsoDate(const QString& text) {
    return parseIsoDateView(text);
}

namespace {

QString typeError(const QString& expected) {
    return QStringLiteral("ожидается ") + expected;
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
        fail(typeError(QStringLiteral("строка")));
    }
    return QString::fromUtf8(m_value->GetString(), static_cast<qsizetype>(m_value->GetStringLength()));
}

double JsonValue::toDouble() const {
    if (!m_value->IsNumber()) {
        fail(typeError(QStringLiteral("число")));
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
    fail(typeError(QStringLiteral("целое число")));
}

bool JsonValue::toBool() const {
    if (!m_value->IsBool()) {
        fail(typeError(QStringLiteral("true или false")));
    }
    return m_value->GetBool();
}

namespace {

// The value of each hexadecimal digit, -1 for every other byte; a table, since ids mix digits and
// letters at random and branches on them would mostly mispredict.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<signed char>(i);
    }
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = values['A' + i] = static_cast<signed char>(10 + i);
    }
    return values;
}();

// 8-4-4-4-12 hexadecimal digits with hyphens, either case; the all-zero id is one of them.
std::optional<QUuid> parseUuid(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    char bytes[16];
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int high = kHexValues[static_cast<unsigned char>(text[i])];
        const int low = kHexValues[static_cast<unsigned char>(text[i + 1])];
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[count++] = static_cast<char>(high << 4 | low);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, sizeof bytes));
}

} // namespace

QUuid JsonValue::toUuid() const {
    if (!m_value->IsString()) {
        fail(typeError(QStringLiteral("строка")));
    }
    const std::optional<QUuid> id =
        parseUuid(std::string_view(m_value->GetString(), m_value->GetStringLength()));
    if (!id) {
        fail(QStringLiteral("неверный UUID «%1»").arg(toString()));
    }
    return *id;
}

QDateTime JsonValue::toDate() const {
    // The usual date is a short ASCII text: widened on the stack, it needs no QString.
    constexpr rapidjson::SizeType kShortText = 40;
    if (m_value->IsString() && m_value->GetStringLength() <= kShortText) {
        const char* bytes = m_value->GetString();
        const rapidjson::SizeType length = m_value->GetStringLength();
        char16_t wide[kShortText];
        bool ascii = true;
        for (rapidjson::SizeType i = 0; i < length; ++i) {
            ascii = ascii && static_cast<unsigned char>(bytes[i]) < 0x80;
            wide[i] = static_cast<unsigned char>(bytes[i]);
        }
        const QDateTime date = ascii ? parseIsoDateView(QStringView(wide, length)) : QDateTime();
        if (date.isValid()) {
            return date;
        }
    }
    const QString text = toString();
    const QDateTime date = parseIsoDate(text);
    if (!date.isValid()) {
        fail(QStringLiteral("неверная дата «%1»").arg(text));
    }
    return date;
}

QList<JsonValue> JsonValue::elements() const {
    if (!m_value->IsArray()) {
        fail(typeError(QStringLiteral("массив")));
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
        fail(typeError(QStringLiteral("объект")));
    }
}

namespace {

// The first member under `key`, as RapidJSON's FindMember, with the length and first byte
// compared inline before the rest: most members of a record differ in one of them.
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* key) {
    const size_t length = std::strlen(key);
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        if (it->name.GetStringLength() == length && (length == 0 || name[0] == key[0]) &&
            std::memcmp(name, key, length) == 0) {
            return &it->value;
        }
    }
    return nullptr;
}

} // namespace

std::optional<JsonValue> JsonValue::member(const char* key) const {
    requireObject();
    const rapidjson::Value* found = findMember(*m_value, key);
    if (!found || found->IsNull()) {
        return std::nullopt;
    }
    return child(*found);
}

JsonValue JsonValue::required(const char* key) const {
    if (auto v = member(key)) {
        return *v;
    }
    failMissing(key);
}

void JsonValue::failMissing(std::string_view key) const {
    fail(QStringLiteral("нет ключа «%1»")
             .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
}

namespace {

bool isControlByte(char byte) {
    return byte != 0 && static_cast<unsigned char>(byte) < 0x20;
}

// The reader's error in words; `byte` is the one at the error's offset.
QString parseErrorText(rapidjson::ParseErrorCode code, char byte) {
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
        return QStringLiteral("документ пуст");
    case rapidjson::kParseErrorDocumentRootNotSingular:
        return QStringLiteral("после значения есть ещё данные");
    case rapidjson::kParseErrorObjectMissName:
        return QStringLiteral("ожидается имя ключа в кавычках");
    case rapidjson::kParseErrorObjectMissColon:
        return QStringLiteral("ожидается двоеточие после ключа");
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        return QStringLiteral("ожидается запятая или «}»");
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        return QStringLiteral("ожидается запятая или «]»");
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
        return QStringLiteral("неверные цифры в \\u");
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        return QStringLiteral("непарный суррогат в \\u");
    case rapidjson::kParseErrorStringEscapeInvalid:
        return isControlByte(byte) ? QStringLiteral("управляющий символ внутри строки")
                                   : QStringLiteral("неверная последовательность после «\\»");
    case rapidjson::kParseErrorStringMissQuotationMark:
        return QStringLiteral("строка не закрыта кавычкой");
    case rapidjson::kParseErrorStringInvalidEncoding:
        return isControlByte(byte) ? QStringLiteral("управляющий символ внутри строки")
                                   : QStringLiteral("текст не в кодировке UTF-8");
    case rapidjson::kParseErrorNumberTooBig:
        return QStringLiteral("число вне диапазона");
    case rapidjson::kParseErrorNumberMissFraction:
        return QStringLiteral("нет цифр после десятичной точки");
    case rapidjson::kParseErrorNumberMissExponent:
        return QStringLiteral("нет цифр порядка числа");
    default:
        return QStringLiteral("неверное значение");
    }
}

// Arrays and objects nested deeper than this are refused: the reader descends by recursion, and a
// short text of brackets would otherwise run it off the stack.
constexpr int kMaxDepth = 512;

// Builds the document as RapidJSON's own handler does, refusing what the reader lets through: a key
// met twice in one object, a number that no double holds, and nesting beyond kMaxDepth. Numbers
// arrive as their text and are converted exactly, to the nearest double.
class CheckingHandler {
public:
    explicit CheckingHandler(rapidjson::Document& document)
        : m_document(document) {}

    // Why the handler stopped the reader, if it did.
    const QString& refusal() const { return m_refusal; }

    bool Null() { return m_document.Null(); }
    bool Bool(bool flag) { return m_document.Bool(flag); }
    // Numbers come through RawNumber only; these complete the handler's interface.
    bool Int(int number) { return m_document.Int(number); }
    bool Uint(unsigned number) { return m_document.Uint(number); }
    bool Int64(int64_t number) { return m_document.Int64(number); }
    bool Uint64(uint64_t number) { return m_document.Uint64(number); }
    bool Double(double number) { return m_document.Double(number); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy);
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return m_document.String(text, length, copy);
    }
    bool StartObject() {
        if (++m_depth > kMaxDepth) {
            return refuseDepth();
        }
        m_objects.push_back(Object{m_keys.size(), 0, nullptr});
        return m_document.StartObject();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy);
    bool EndObject(rapidjson::SizeType count) {
        --m_depth;
        m_keys.resize(m_objects.back().firstKey);
        m_objects.pop_back();
        return m_document.EndObject(count);
    }
    bool StartArray() {
        if (++m_depth > kMaxDepth) {
            return refuseDepth();
        }
        return m_document.StartArray();
    }
    bool EndArray(rapidjson::SizeType count) {
        --m_depth;
        return m_document.EndArray(count);
    }

private:
    static constexpr size_t kFewKeys = 32;

    struct Object {
        size_t firstKey = 0; // index into m_keys
        quint64 seen = 0;    // one bit per key fingerprint, to skip most comparisons
        std::unique_ptr<std::unordered_set<std::string>> many; // the keys, once there are many
    };

    bool refuseKey(std::string_view key);
    bool refuseDepth() {
        m_refusal = QStringLiteral("вложенность глубже %1 уровней").arg(kMaxDepth);
        return false;
    }

    rapidjson::Document& m_document;
    int m_depth = 0; // arrays and objects open
    // The keys of the objects still open, outermost first.
    std::vector<std::string> m_keys;
    std::vector<Object> m_objects;
    QString m_refusal;
};

bool CheckingHandler::Key(const char* text, rapidjson::SizeType length, bool copy) {
    const std::string_view key(text, length);
    Object& object = m_objects.back();
    if (object.many) {
        if (!object.many->emplace(key).second) {
            return refuseKey(key);
        }
        return m_document.Key(text, length, copy);
    }
    const auto first = length ? static_cast<unsigned char>(text[0]) : 0u;
    const auto last = length ? static_cast<unsigned char>(text[length - 1]) : 0u;
    const quint64 bit = quint64(1) << ((length * 7 + first + last * 3) % 64);
    if (object.seen & bit) {
        if (std::find(m_keys.begin() + static_cast<std::ptrdiff_t>(object.firstKey), m_keys.end(), key) !=
            m_keys.end()) {
            return refuseKey(key);
        }
    }
    object.seen |= bit;
    m_keys.emplace_back(key);
    if (m_keys.size() - object.firstKey > kFewKeys) {
        // A big object (a map) is checked through a set instead of pairwise.
        object.many = std::make_unique<std::unordered_set<std::string>>(
            m_keys.begin() + static_cast<std::ptrdiff_t>(object.firstKey), m_keys.end());
        m_keys.resize(object.firstKey);
    }
    return m_document.Key(text, length, copy);
}

bool CheckingHandler::refuseKey(std::string_view key) {
    m_refusal = QStringLiteral("ключ «%1» повторяется")
                    .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    return false;
}

bool CheckingHandler::RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* end = text + length;
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
        int64_t whole = 0;
        if (std::from_chars(text, end, whole).ec == std::errc()) {
            return m_document.Int64(whole);
        }
        uint64_t positive = 0;
        if (std::from_chars(text, end, positive).ec == std::errc()) {
            return m_document.Uint64(positive);
        }
    }
    double number = 0;
    const std::from_chars_result read = std::from_chars(text, end, number);
    if (read.ec == std::errc::result_out_of_range) {
        // Too small gives the nearest double (zero or a subnormal); too large has none.
        number = std::strtod(std::string(text, length).c_str(), nullptr);
    }
    if (!std::isfinite(number) || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range)) {
        m_refusal = QStringLiteral("число %1 вне диапазона").arg(QString::fromLatin1(text, length));
        return false;
    }
    return m_document.Double(number);
}

} // namespace

namespace {

// Length of the UTF-8 sequence at `text` (well-formed by Unicode's table 3-7: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
size_t utf8SequenceLength(const unsigned char* text, size_t available) {
    const unsigned char lead = text[0];
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF; // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The offset of the first byte no JSON text may hold, checked before the reader runs: a control
// character other than tab, line feed and carriage return (which the reader refuses inside texts),
// or a byte that is not part of well-formed UTF-8. Absent when there is none.
std::optional<size_t> firstForbiddenByte(const char* bytes, size_t size) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    constexpr quint64 kSpaces = 0x2020202020202020ULL;
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, text + i, sizeof word);
            // No byte at or above 0x80 and none below 0x20.
            if (((word | ((word - kSpaces) & ~word)) & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char byte = text[i];
        if (byte >= 0x80) {
            const size_t length = utf8SequenceLength(text + i, size - i);
            if (length == 0) {
                return i;
            }
            i += length;
        } else if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return i;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

// The reader works in place, in a copy followed by NULs: its SIMD scans load whole aligned 16-byte
// blocks, and the block that holds the closing NUL must lie inside the buffer.
constexpr size_t kTextPadding = 16;
// The document's values take about three quarters of the text's size; a bigger document goes on
// in further chunks of its pool.
size_t valuesCapacity(size_t textSize) {
    return textSize / 4 * 3 + (size_t(1) << 16);
}

constexpr size_t kHugePage = size_t(2) << 20;

size_t textCapacity(size_t textSize) {
    return (textSize + kTextPadding + 63) / 64 * 64;
}

// Memory for a big document comes in huge pages where the system offers them: fresh small pages
// would cost as much to fault in as the parse itself.
char* allocateBlock(size_t size) {
    if (size < kHugePage) {
        return static_cast<char*>(std::malloc(size));
    }
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (block) {
        ::madvise(block, rounded, MADV_HUGEPAGE);
    }
#endif
    return static_cast<char*>(block);
}

char* newBlock(size_t textSize) {
    char* block = allocateBlock(textCapacity(textSize) + valuesCapacity(textSize));
    if (!block) {
        throw std::bad_alloc();
    }
    std::memset(block + textSize, 0, kTextPadding);
    return block;
}

} // namespace

JsonDocumentMemory::JsonDocumentMemory(size_t textSize)
    : m_textSize(textSize)
    , m_block(newBlock(textSize))
    , m_pool(m_block.get() + textCapacity(textSize), valuesCapacity(textSize),
             std::max(valuesCapacity(textSize) / 4, size_t(1) << 16)) {}

void JsonDocumentMemory::FreeBlock::operator()(char* block) const {
    std::free(block);
}

std::unique_ptr<JsonDocument> jsonText(const QByteArray& bytes) {
    auto document = std::make_unique<JsonDocument>(static_cast<size_t>(bytes.size()));
    std::memcpy(document->text(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return document;
}

std::unique_ptr<JsonDocument> parseJson(const QByteArray& bytes) {
    auto document = jsonText(bytes);
    document->parse();
    return document;
}

std::unique_ptr<JsonDocument> readJsonText(QIODevice& file) {
    const qint64 size = file.size();
    if (size < 0) {
        return nullptr;
    }
    auto document = std::make_unique<JsonDocument>(static_cast<size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 read = file.read(document->text() + done, size - done);
        if (read <= 0) {
            return nullptr;
        }
        done += read;
    }
    return document;
}

void JsonDocument::parse() {
    const auto fail = [](size_t offset, const QString& what) {
        throw DecodeError{QStringLiteral("ошибка JSON в позиции %1: %2").arg(offset).arg(what)};
    };
    // RapidJSON's SIMD scan of texts would pass over the control bytes 0x1A to 0x1F; they are
    // refused here, in every build alike.
    if (const std::optional<size_t> forbidden = firstForbiddenByte(text(), m_textSize)) {
        const char byte = text()[*forbidden];
        // A NUL ends the text for the reader: what follows it is refused below.
        if (byte != 0) {
            fail(*forbidden, isControlByte(byte) ? QStringLiteral("управляющий символ")
                                                 : QStringLiteral("текст не в кодировке UTF-8"));
        }
    }
    rapidjson::InsituStringStream input(text());
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    QString refusal;
    rapidjson::ParseResult result;
    auto parse = [&](rapidjson::Document& target) {
        CheckingHandler handler(target);
        rapidjson::Reader reader;
        result = reader.Parse<kFlags>(input, handler);
        refusal = handler.refusal();
        return !result.IsError();
    };
    Populate(parse);
    if (result.IsError()) {
        // Parsing in place has changed only what comes before the offset.
        const size_t offset = result.Offset();
        fail(offset, refusal.isEmpty() ? parseErrorText(result.Code(), text()[offset]) : refusal);
    }
    if (input.Tell() != m_textSize) {
        fail(input.Tell(), parseErrorText(rapidjson::kParseErrorDocumentRootNotSingular, 0));
    }
}
