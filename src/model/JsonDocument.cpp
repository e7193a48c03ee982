#include "model/JsonDocument.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <rapidjson/reader.h>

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
        std::unique_ptr<std::unordered_set<std::string_view>> many; // the keys, once there are many
    };

    bool refuseKey(std::string_view key);
    bool refuseDepth() {
        m_refusal = QStringLiteral("вложенность глубже %1 уровней").arg(kMaxDepth);
        return false;
    }

    rapidjson::Document& m_document;
    int m_depth = 0; // arrays and objects open
    // The keys of the objects still open, outermost first; parsed in place, they stay in the text.
    std::vector<std::string_view> m_keys;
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
        object.many = std::make_unique<std::unordered_set<std::string_view>>(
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

// The number of bytes from `text` on that are printable ASCII, up to `available`, counted a block
// at a time; at least 0 and at most `available`, stopping somewhere before the first other byte.
size_t printableAsciiRun(const unsigned char* text, size_t available) {
    size_t run = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20);
    while (run + 16 <= available) {
        // Compared as signed bytes, everything at or above 0x80 is below a space too.
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + run));
        const int below = _mm_movemask_epi8(_mm_cmplt_epi8(block, space));
        if (below != 0) {
            return run + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(below)));
        }
        run += 16;
    }
#else
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    constexpr quint64 kSpaces = 0x2020202020202020ULL;
    while (run + 8 <= available) {
        quint64 word;
        std::memcpy(&word, text + run, sizeof word);
        // No byte at or above 0x80 and none below 0x20.
        if (((word | ((word - kSpaces) & ~word)) & kHighBits) != 0) {
            return run;
        }
        run += 8;
    }
#endif
    return run;
}

// The offset of the first byte no JSON text may hold, checked before the reader runs: a control
// character other than tab, line feed and carriage return (which the reader refuses inside texts),
// or a byte that is not part of well-formed UTF-8. Absent when there is none.
std::optional<size_t> firstForbiddenByte(const char* bytes, size_t size) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size) {
        i += printableAsciiRun(text + i, size - i);
        if (i == size) {
            break;
        }
        const unsigned char byte = text[i];
        if (byte >= 0xC2 && byte <= 0xDF && i + 1 < size && (text[i + 1] & 0xC0) == 0x80) {
            i += 2; // a two-byte letter, the usual non-ASCII one
        } else if (byte >= 0x80) {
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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The code unit of the \u escape whose backslash is at `at`, if four hex digits follow.
std::optional<unsigned> escapedUnit(const char* text, size_t at, size_t size) {
    if (at + 6 > size || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        unit = unit << 4 | static_cast<unsigned>(digit);
    }
    return unit;
}

// The offset of the first \u escape of a low surrogate (DC00 to DFFF) that does not follow the escape of
// a high one. The reader refuses a lone high surrogate but would take a lone low one in as bytes that
// no UTF-8 text holds. Backslashes stand only inside texts, each starting one escape.
std::optional<size_t> firstLoneLowSurrogate(const char* text, size_t size) {
    size_t afterHigh = SIZE_MAX; // where a low surrogate completes the last high one
    for (const char* found = static_cast<const char*>(std::memchr(text, '\\', size)); found;) {
        const auto at = static_cast<size_t>(found - text);
        const std::optional<unsigned> unit = escapedUnit(text, at, size);
        if (unit && *unit >= 0xDC00 && *unit <= 0xDFFF && at != afterHigh) {
            return at;
        }
        if (unit && *unit >= 0xD800 && *unit <= 0xDBFF) {
            afterHigh = at + 6;
        }
        const size_t next = at + 2; // the escaped character is never the start of another escape
        found = next < size ? static_cast<const char*>(std::memchr(text + next, '\\', size - next)) : nullptr;
    }
    return std::nullopt;
}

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
    std::optional<size_t> nul;
    if (const std::optional<size_t> forbidden = firstForbiddenByte(text(), m_textSize)) {
        const char byte = text()[*forbidden];
        // A NUL ends the text for the reader: what follows it is refused below.
        if (byte != 0) {
            fail(*forbidden, isControlByte(byte) ? QStringLiteral("управляющий символ")
                                                 : QStringLiteral("текст не в кодировке UTF-8"));
        }
        nul = forbidden;
    }
    // Found before the reader changes the text in place, and refused where the reader would have
    // refused it: unless it stops earlier, at it.
    const std::optional<size_t> loneLow = firstLoneLowSurrogate(text(), nul.value_or(m_textSize));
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
    if (loneLow && (!result.IsError() || result.Offset() > *loneLow)) {
        fail(*loneLow, parseErrorText(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, 0));
    }
    if (result.IsError()) {
        // Parsing in place has changed only what comes before the offset.
        const size_t offset = result.Offset();
        // Not empty: NUL bytes where the text should begin.
        if (nul && result.Code() == rapidjson::kParseErrorDocumentEmpty) {
            fail(*nul, QStringLiteral("нулевой байт — это не текст JSON"));
        }
        fail(offset, refusal.isEmpty() ? parseErrorText(result.Code(), text()[offset]) : refusal);
    }
    if (input.Tell() != m_textSize) {
        fail(input.Tell(), parseErrorText(rapidjson::kParseErrorDocumentRootNotSingular, 0));
    }
}
