/*
 * Keeps the list of carried-out requests as one JSON byte array under a single settings key. add
 * loads the whole list, changes it in memory and writes it back, while load turns whatever it
 * cannot read into an empty list. encode and decode must agree on field names and on the date
 * scale, or stored entries are lost.
 */
#include "assistant/AIHistory.h"

#include "model/JsonDocument.h"
#include "model/JsonValue.h"
#include "model/UserDefaults.h"

#include <QSettings>
#include <QTimeZone>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

const QString historyKey = QStringLiteral("aiHistory");

// Seconds from the Unix epoch to 1 January 2001 00:00:00 UTC.
constexpr double referenceOffset = 978307200.0;

double referenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceOffset;
}

QDateTime fromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + referenceOffset) * 1000.0), QTimeZone::utc());
}

AIHistory::Entry decodeEntry(const JsonValue& value) {
    value.requireObject();
    AIHistory::Entry entry;
    entry.text = value.required("text").toString();
    entry.date = fromReferenceSeconds(value.required("date").toDouble());
    // The only optional field, since encode leaves the key out when there is no number.
    if (const std::optional<JsonValue> number = value.member("invoiceNumber")) {
        entry.invoiceNumber = number->toString();
    }
    return entry;
}

} // namespace

namespace AIHistory {

QByteArray encode(const QList<Entry>& entries) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
    const auto text = [&out](const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // The explicit length keeps a null character within the text from ending the string early.
        out.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    out.StartArray();
    for (const Entry& entry : entries) {
        out.StartObject();
        out.Key("date");
        // The writer refuses a number that is NaN or infinite, which JSON cannot express.
        if (!out.Double(referenceSeconds(entry.date))) {
            throw EncodeError{QStringLiteral("aiHistory: date")};
        }
        if (entry.invoiceNumber) {
            out.Key("invoiceNumber");
            text(*entry.invoiceNumber);
        }
        out.Key("text");
        text(entry.text);
        out.EndObject();
    }
    out.EndArray();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// All or nothing: a DecodeError in one entry discards the entries already read.
std::optional<QList<Entry>> decode(const QByteArray& data) {
    try {
        const std::unique_ptr<JsonDocument> document = parseJson(data);
        QList<Entry> entries;
        for (const JsonValue& element : JsonValue(*document, historyKey).elements()) {
            entries.append(decodeEntry(element));
        }
        return entries;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

QList<Entry> load() {
    const QVariant stored = UserDefaults::open()->value(historyKey);
    // An absent key and a value of another type both end here; nothing is converted.
    if (stored.typeId() != QMetaType::QByteArray) {
        return {};
    }
    return decode(stored.toByteArray()).value_or(QList<Entry>{});
}

void add(const QString& text, const std::optional<QString>& invoiceNumber) {
    QList<Entry> entries = load();
    entries.prepend({text.trimmed(), invoiceNumber, QDateTime::currentDateTimeUtc()});
    // With 50 entries stored, the new one makes 51, and the resize drops the last, which is the
    // oldest.
    if (entries.size() > maxEntries) {
        entries.resize(maxEntries);
    }
    QByteArray data;
    try {
        // Encoding comes before the settings are opened for writing, so a failure leaves the
        // stored value untouched.
        data = encode(entries);
    } catch (const EncodeError&) {
        return; // the previous list stays
    }
    const std::unique_ptr<QSettings> settings = UserDefaults::open();
    settings->setValue(historyKey, data);
    settings->sync();
}

void clear() {
    const std::unique_ptr<QSettings> settings = UserDefaults::open();
    settings->remove(historyKey);
    settings->sync();
}

} // namespace AIHistory
