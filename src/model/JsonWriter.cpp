#include "model/JsonWriter.h"

#include "model/IsoDate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <rapidjson/internal/dtoa.h>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The text in a QByteArray that grows by doubling, so the finished text needs no copy. The writer
// reserves room for each token and then puts its bytes unchecked.
class ByteArrayStream {
public:
    void put(char c) {
        reserve(1);
        m_data[m_size++] = c;
    }
    void reserve(qsizetype count) {
        if (m_size + count > m_bytes.size()) {
            m_bytes.resize(std::max({qsizetype(1) << 16, m_size * 2, m_size + count}));
            m_data = m_bytes.data();
        }
    }
    void put(const char* bytes, qsizetype count) {
        reserve(count);
        std::memcpy(m_data + m_size, bytes, static_cast<size_t>(count));
        m_size += count;
    }
    // A line break, then `indent` spaces.
    void putLineBreak(qsizetype indent) {
        reserve(1 + indent);
        m_data[m_size++] = '\n';
        std::memset(m_data + m_size, ' ', static_cast<size_t>(indent));
        m_size += indent;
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
    // Writes into the memory of `buffer` from its start.
    void adopt(QByteArray buffer) {
        buffer.resize(buffer.capacity());
        m_bytes = std::move(buffer);
        m_data = m_bytes.data();
        m_size = 0;
    }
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

constexpr size_t kDoubleTextCapacity = 64;
constexpr int kAllDecimals = 324; // RapidJSON's default: no rounding

// The shortest digits of a positive number that is a whole number of hundredths (amounts, prices,
// quantities) and the power of ten of the last one, found without the general conversion; false for
// any other number. Below 1e13 the spacing of doubles (under 0.002) is finer than a hundredth, so
// every hundredth is a double of its own and no text of fewer digits reads back as the same number.
bool wholeCents(double number, char* digits, int& count, int& lastPower) {
    if (!(number < 1e13)) {
        return false;
    }
    const auto cents = static_cast<qint64>(std::llround(number * 100));
    if (static_cast<double>(cents) / 100 != number) {
        return false;
    }
    qint64 significant = cents;
    lastPower = -2;
    while (significant % 10 == 0) {
        significant /= 10;
        ++lastPower;
    }
    count = static_cast<int>(std::to_chars(digits, digits + 16, significant).ptr - digits);
    return true;
}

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
    int digits = 0;
    int exponent = 0; // the power of ten of the last digit
    if (wholeCents(number, out, digits, exponent)) {
        return rapidjson::internal::Prettify(out, digits, exponent, kAllDecimals) - text;
    }
    // "d.ddde±x": the significant digits, then the power of ten of the first one.
    char scientific[kDoubleTextCapacity];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific).ptr;
    const char* mark = std::find(static_cast<const char*>(scientific), end, 'e');
    for (const char* c = scientific; c < mark; ++c) {
        if (*c != '.') {
            out[digits++] = *c;
        }
    }
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);
    return rapidjson::internal::Prettify(out, digits, exponent - (digits - 1), kAllDecimals) - text;
}

} // namespace

// Lays the text out as RapidJSON's pretty writer does with an indent of two spaces: each member
// and element on a line of its own, "key": value, an empty object or array as {} or [].
struct JsonWriter::Impl {
    struct Level {
        qsizetype values = 0; // keys and values written in it so far
        bool inArray = false;
    };
    static constexpr qsizetype kIndent = 2;

    ByteArrayStream stream;
    std::vector<Level> levels;

    // What comes before a key or a value: the comma, the colon, the line break and the indent.
    void prefix() {
        if (levels.empty()) {
            return;
        }
        Level& level = levels.back();
        if (!level.inArray && level.values % 2 == 1) {
            stream.put(": ", 2);
        } else {
            if (level.values > 0) {
                stream.put(',');
            }
            stream.putLineBreak(kIndent * qsizetype(levels.size()));
        }
        ++level.values;
    }
    void open(char bracket, bool inArray) {
        prefix();
        levels.push_back({0, inArray});
        stream.put(bracket);
    }
    void close(char bracket) {
        const bool empty = levels.back().values == 0;
        levels.pop_back();
        if (!empty) {
            stream.putLineBreak(kIndent * qsizetype(levels.size()));
        }
        stream.put(bracket);
    }
    void raw(const char* text, qsizetype length) {
        prefix();
        stream.put(text, length);
    }
    void string(const char* text, size_t length) {
        prefix();
        stream.putQuoted(text, static_cast<qsizetype>(length));
    }
    void string(const QString& text) {
        prefix();
        stream.putQuoted(text);
    }
};

JsonWriter::JsonWriter()
    : m_impl(std::make_unique<Impl>()) {}

JsonWriter::~JsonWriter() = default;

void JsonWriter::writeInto(QByteArray buffer) {
    m_impl->stream.adopt(std::move(buffer));
}

void JsonWriter::beginObject() {
    m_impl->open('{', false);
}
void JsonWriter::endObject() {
    m_impl->close('}');
}
void JsonWriter::beginArray() {
    m_impl->open('[', true);
}
void JsonWriter::endArray() {
    m_impl->close(']');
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
    m_impl->raw(text, length);
}

void JsonWriter::value(qint64 number) {
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, number).ptr;
    m_impl->raw(text, end - text);
}
void JsonWriter::value(bool flag) {
    if (flag) {
        m_impl->raw("true", 4);
    } else {
        m_impl->raw("false", 5);
    }
}
void JsonWriter::value(const QUuid& id) {
    // Upper-case hex in the 8-4-4-4-12 groups, quoted: nothing in it needs escaping.
    char text[38];
    char* out = text;
    *out++ = '"';
    const auto putHex = [&out](quint64 number, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            *out++ = kHexDigits[(number >> shift) & 0xF];
        }
    };
    putHex(id.data1, 8);
    *out++ = '-';
    putHex(id.data2, 4);
    *out++ = '-';
    putHex(id.data3, 4);
    for (int i = 0; i < 8; ++i) {
        if (i == 0 || i == 2) {
            *out++ = '-';
        }
        putHex(id.data4[i], 2);
    }
    *out = '"';
    m_impl->raw(text, sizeof text);
}
void JsonWriter::value(const QDateTime& date) {
    // Written, it would make the whole file unreadable on the next load.
    if (!date.isValid()) {
        throw EncodeError{QStringLiteral("неверную дату нельзя записать в JSON")};
    }
    // Quoted: digits and separators need no escaping.
    char text[kIsoDateLength + 2];
    if (formatIsoDate(date, text + 1)) {
        text[0] = text[kIsoDateLength + 1] = '"';
        m_impl->raw(text, sizeof text);
    } else {
        value(isoDateText(date));
    }
}

QByteArray JsonWriter::bytes() const {
    return m_impl->stream.take();
}
