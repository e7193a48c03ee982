/*
 * Converts between QVariant trees and XML property lists. Writing recurses through writeValue,
 * which picks an element by the variant's stored type. Reading pulls tokens from one stream: a
 * value is entered on its start element and left once its end element is consumed, which lets the
 * enclosing container go on to the next sibling. Both directions count depth from 0 at the root
 * and refuse values deeper than kMaxDepth. A failure at any level abandons the whole conversion.
 */
#include "model/PropertyList.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace PropertyList {

namespace {

// Deeper nesting than this is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// Whole seconds only, so milliseconds are lost on writing. The Z is literal text here: the writer
// converts to UTC first, and the reader sets UTC afterwards.
const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");

QString realText(double number) {
    if (std::isnan(number)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(number)) {
        return number > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    }
    // Seventeen significant digits, enough for the same double to be read back: 0.1 is written as
    // 0.10000000000000001.
    return QString::number(number, 'g', std::numeric_limits<double>::max_digits10);
}

// Declared ahead because containers and values call each other.
bool writeValue(QXmlStreamWriter& out, const QVariant& value, int depth);

bool writeDict(QXmlStreamWriter& out, const QVariantMap& map, int depth) {
    out.writeStartElement(QStringLiteral("dict"));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.writeTextElement(QStringLiteral("key"), it.key());
        if (!writeValue(out, it.value(), depth + 1)) {
            // Leaves the element open, which is harmless because write() discards the text on
            // failure.
            return false;
        }
    }
    out.writeEndElement();
    return true;
}

bool writeArray(QXmlStreamWriter& out, const QVariantList& list, int depth) {
    out.writeStartElement(QStringLiteral("array"));
    for (const QVariant& element : list) {
        if (!writeValue(out, element, depth + 1)) {
            return false;
        }
    }
    out.writeEndElement();
    return true;
}

// Returns false for a type without a property-list form, an invalid QVariant included, as the
// format has no null.
bool writeValue(QXmlStreamWriter& out, const QVariant& value, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    // The stored type decides, not what the value could convert to: the text "5" stays a string.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        out.writeTextElement(QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::Bool:
        out.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    // Kept apart from the signed types so that values above 9223372036854775807 do not turn
    // negative.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
        return true;
    case QMetaType::QDateTime:
        out.writeTextElement(QStringLiteral("date"), value.toDateTime().toUTC().toString(kDateFormat));
        return true;
    case QMetaType::QByteArray:
        out.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        // toList() turns a string list into variants, so both kinds share one writer.
        return writeArray(out, value.toList(), depth);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return writeDict(out, value.toMap(), depth);
    default:
        return false;
    }
}

// One Reader reads one document, since the stream cannot go back. Failed steps return nullopt, and
// the first message recorded is the one reported.
class Reader {
public:
    explicit Reader(const QByteArray& xml)
        : m_xml(xml) {}

    std::optional<QVariant> document() {
        if (!nextElement() || m_xml.name() != QStringLiteral("plist")) {
            return fail(QStringLiteral("нет элемента plist"));
        }
        if (!nextElement()) {
            return fail(QStringLiteral("пустой plist"));
        }
        std::optional<QVariant> root = value(0);
        if (!root) {
            return std::nullopt;
        }
        // The root value has consumed its own end, so the next element event must be the end of
        // plist; another start means a second value.
        if (nextElement()) {
            return fail(QStringLiteral("в plist больше одного значения"));
        }
        // nextElement() also returns false on broken or truncated XML, and only this check tells
        // that from a proper end.
        if (m_xml.hasError()) {
            return fail(m_xml.errorString());
        }
        return root;
    }

    QString error() const { return m_error; }

private:
    // Advances to the next start element inside the current one; false at its end.
    bool nextElement() {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                return true;
            }
            if (token == QXmlStreamReader::EndElement) {
                return false;
            }
            // Comments, the DTD and whitespace are passed over. Raising the error makes atEnd()
            // true, so the loop stops and false is returned; callers must therefore check
            // hasError() after a false.
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()) {
                m_xml.raiseError(QStringLiteral("лишний текст между элементами"));
            }
        }
        return false;
    }

    std::optional<QVariant> fail(const QString& message) {
        if (m_error.isEmpty()) {
            // The parser's own error takes precedence over the caller's message, which is why
            // callers that know the parser has failed pass an empty text.
            m_error = m_xml.hasError() ? m_xml.errorString() : message;
        }
        return std::nullopt;
    }

    std::optional<QString> text() {
        // Reads up to the matching end element. A child element inside raises an error, so
        // <string><b/></string> is refused.
        const QString content = m_xml.readElementText();
        if (m_xml.hasError()) {
            return std::nullopt;
        }
        return content;
    }

    // The stream must stand on the value's start element.
    std::optional<QVariant> value(int depth) {
        if (depth > kMaxDepth) {
            return fail(QStringLiteral("слишком глубокая вложенность"));
        }
        // A view into the reader's current token, good only until the next read. That is why the
        // flag and the tag below are taken before the stream advances.
        const QStringView name = m_xml.name();
        if (name == QStringLiteral("dict")) {
            return dict(depth);
        }
        if (name == QStringLiteral("array")) {
            return array(depth);
        }
        if (name == QStringLiteral("true") || name == QStringLiteral("false")) {
            const bool flag = name == QStringLiteral("true");
            if (!nextElementOrEnd()) {
                return fail(QStringLiteral("у логического значения есть содержимое"));
            }
            return QVariant(flag);
        }
        const QString tag = name.toString();
        const std::optional<QString> content = text();
        if (!content) {
            return fail(QString());
        }
        return scalar(tag, *content);
    }

    // An empty element (<true/>) has nothing before its end.
    bool nextElementOrEnd() { return !nextElement() && !m_xml.hasError(); }

    std::optional<QVariant> scalar(const QString& tag, const QString& content) {
        // Text is kept exactly, surrounding spaces included; numbers and dates are trimmed first.
        if (tag == QStringLiteral("string")) {
            return QVariant(content);
        }
        if (tag == QStringLiteral("integer")) {
            return integer(content.trimmed());
        }
        if (tag == QStringLiteral("real")) {
            return real(content.trimmed());
        }
        if (tag == QStringLiteral("date")) {
            QDateTime date = QDateTime::fromString(content.trimmed(), kDateFormat);
            if (!date.isValid()) {
                return fail(QStringLiteral("неверная дата «%1»").arg(content));
            }
            // The parsed date carries local time, as the Z was matched as a mere letter. This
            // relabels it as UTC without shifting the clock: 12:00 stays 12:00, where a conversion
            // would move it by the local offset.
            date.setTimeSpec(Qt::UTC);
            return QVariant(date);
        }
        if (tag == QStringLiteral("data")) {
            QString compact = content;
            // Base64 is often wrapped and indented in these files, and the strict decoding below
            // would reject the whitespace.
            compact.remove(QRegularExpression(QStringLiteral("\\s")));
            const auto decoded =
                QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                return fail(QStringLiteral("неверные данные base64"));
            }
            return QVariant(*decoded);
        }
        return fail(QStringLiteral("неизвестный элемент «%1»").arg(tag));
    }

    std::optional<QVariant> integer(const QString& content) {
        bool ok = false;
        // Signed is tried first, so 5 comes back as qint64 even if it was written from an unsigned
        // value; only numbers past the signed range, such as 18446744073709551615, become quint64.
        const qint64 signedValue = content.toLongLong(&ok);
        if (ok) {
            return QVariant(signedValue);
        }
        const quint64 unsignedValue = content.toULongLong(&ok);
        if (ok) {
            return QVariant(unsignedValue);
        }
        return fail(QStringLiteral("неверное целое «%1»").arg(content));
    }

    std::optional<QVariant> real(const QString& content) {
        // Lower-cased so that any letter case of the special names is accepted, including the
        // spellings realText() writes.
        const QString lower = content.toLower();
        if (lower == QStringLiteral("nan")) {
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        }
        if (lower == QStringLiteral("+infinity") || lower == QStringLiteral("infinity") ||
            lower == QStringLiteral("inf")) {
            return QVariant(std::numeric_limits<double>::infinity());
        }
        if (lower == QStringLiteral("-infinity") || lower == QStringLiteral("-inf")) {
            return QVariant(-std::numeric_limits<double>::infinity());
        }
        bool ok = false;
        const double number = content.toDouble(&ok);
        if (!ok) {
            return fail(QStringLiteral("неверное число «%1»").arg(content));
        }
        return QVariant(number);
    }

    std::optional<QVariant> array(int depth) {
        QVariantList list;
        while (nextElement()) {
            std::optional<QVariant> element = value(depth + 1);
            if (!element) {
                return std::nullopt;
            }
            list.append(*element);
        }
        // The loop ends alike at the closing tag and on an error; without this check a truncated
        // array would pass as a shorter one.
        if (m_xml.hasError()) {
            return fail(QString());
        }
        return QVariant(list);
    }

    // Children must alternate key and value. When a key repeats, the later value replaces the
    // earlier one.
    std::optional<QVariant> dict(int depth) {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QStringLiteral("key")) {
                return fail(QStringLiteral("в словаре ожидался ключ"));
            }
            const std::optional<QString> key = text();
            if (!key) {
                return fail(QString());
            }
            if (!nextElement()) {
                return fail(QStringLiteral("у ключа «%1» нет значения").arg(*key));
            }
            std::optional<QVariant> element = value(depth + 1);
            if (!element) {
                return std::nullopt;
            }
            map.insert(*key, *element);
        }
        if (m_xml.hasError()) {
            return fail(QString());
        }
        return QVariant(map);
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

std::optional<QByteArray> write(const QVariant& value) {
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    // A negative indent means tabs, here one per level.
    out.setAutoFormattingIndent(-1);
    out.writeStartDocument();
    out.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    out.writeStartElement(QStringLiteral("plist"));
    out.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (!writeValue(out, value, 0)) {
        // The partly written text is dropped, so callers get a whole document or nothing.
        return std::nullopt;
    }
    out.writeEndElement();
    out.writeEndDocument();
    return xml;
}

std::optional<QVariant> read(const QByteArray& xml, QString* error) {
    Reader reader(xml);
    std::optional<QVariant> result = reader.document();
    // The error pointer may be null, and its text is left untouched on success.
    if (!result && error) {
        *error = reader.error();
    }
    return result;
}

} // namespace PropertyList
