/*
 * Turns the values of a parsed RapidJSON document into Qt types, or throws a DecodeError that
 * names the path of the offending value. The conversions check the stored type first, because
 * RapidJSON's getters merely assert it, and pass a mismatch to fail(). That asks path() to search
 * the document from the root, so a successful read builds no path. The search matches nodes by
 * address, so the document has to stay alive and unmoved for as long as values refer to it.
 */
#include "model/JsonValue.h"

#include "model/IsoDate.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

QString typeError(const QString& expected) {
    return QStringLiteral("ожидается ") + expected;
}

// The path from `node` down to `target` ("invoices[3].lines"), or false when it is not inside.
bool findPath(const rapidjson::Value& node, const rapidjson::Value* target, QString& path) {
    // Compares addresses, not contents, so an equal value elsewhere in the document is not taken
    // for the target.
    if (&node == target) {
        return true;
    }
    if (node.IsObject()) {
        for (auto it = node.MemberBegin(); it != node.MemberEnd(); ++it) {
            if (findPath(it->value, target, path)) {
                // Steps are prepended as the recursion unwinds, innermost first: for
                // "lines[0].qty" they go in as ".qty", "[0]", ".lines".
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
    // Each key brings its own dot, so ".invoices[3]" loses the leading one under an empty root
    // path, while a root path "a" gives "a.invoices[3]".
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
    const std::string_view utf8(m_value->GetString(), m_value->GetStringLength());
    // The table keeps a view of these bytes, so the document's text has to outlive it.
    if (m_texts) {
        return m_texts->text(utf8);
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

double JsonValue::toDouble() const {
    if (!m_value->IsNumber()) {
        fail(typeError(QStringLiteral("число")));
    }
    // Integers pass the check too and are converted; beyond 2^53 they may be rounded.
    return m_value->GetDouble();
}

qint64 JsonValue::toInt() const {
    if (m_value->IsInt64()) {
        return m_value->GetInt64();
    }
    // The bound lies just under 2^63 (about 9.223e18), which keeps the cast in range. An integer
    // such as 9223372036854775808 is stored as unsigned, neither an Int64 nor a double, and fails
    // below.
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
    // With the length fixed at 36, four hyphens leave 32 digits, exactly the 16 bytes. Every group
    // has an even number of digits, so a pair never straddles a hyphen, and the last pair starts
    // at 34, which keeps text[i + 1] inside the text.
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
        // "a3" gives 10 << 4 | 3, that is 0xA3.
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
        // The widened units are right only for ASCII; a byte of 0x80 or more drops the result and
        // leaves the text to the conversion below.
        const QDateTime date = ascii ? parseIsoDate(QStringView(wide, length)) : QDateTime();
        if (date.isValid()) {
            return date;
        }
    }
    // Reached by long texts, non-ASCII ones and those that failed above, which are parsed again
    // because the error message needs the QString. A value that is not a string throws here.
    const QString text = toString();
    const QDateTime date = parseIsoDate(text);
    if (!date.isValid()) {
        fail(QStringLiteral("неверная дата «%1»").arg(text));
    }
    return date;
}

QList<JsonValue> JsonValue::elements() const {
    requireArray();
    QList<JsonValue> list;
    list.reserve(static_cast<qsizetype>(m_value->Size()));
    for (const rapidjson::Value& element : m_value->GetArray()) {
        // The child keeps this value's root, so its path is still searched for from the top.
        list.append(child(element));
    }
    return list;
}

QList<QPair<QString, JsonValue>> JsonValue::members() const {
    requireObject();
    // A list rather than a map keeps the members in stored order.
    QList<QPair<QString, JsonValue>> list;
    for (auto it = m_value->MemberBegin(); it != m_value->MemberEnd(); ++it) {
        const QString name = QString::fromUtf8(it->name.GetString(), it->name.GetStringLength());
        list.append({name, child(it->value)});
    }
    return list;
}

void JsonValue::requireArray() const {
    if (!m_value->IsArray()) {
        fail(typeError(QStringLiteral("массив")));
    }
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
        // Equal lengths keep memcmp inside both texts, and the test for zero keeps an empty key
        // from having its first byte compared.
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
    // Does not return, so no value is needed after it.
    failMissing(key);
}

void JsonValue::failMissing(std::string_view key) const {
    // The path in the message is that of the object; the absent key has no node to be found by and
    // is named in the text instead.
    fail(QStringLiteral("нет ключа «%1»")
             .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
}
