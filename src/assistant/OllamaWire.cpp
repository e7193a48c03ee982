/*
 * Turns the program's data and a user's words into the JSON a model server reads, and the server's
 * answers into names, plans or error texts. The prompt joins the rules, the buyer detected in the
 * request, that buyer's past prices, the catalogue and the customers. The chat body carries it
 * with a schema for the plan. An answer is parsed twice, first the outer message and then the JSON
 * text in its content, and decode errors are caught before they reach the caller.
 */
#include "assistant/OllamaWire.h"

#include "assistant/AIMatch.h"
#include "assistant/AIPriceHistory.h"
#include "model/DisplayText.h"
#include "model/JsonDocument.h"
#include "model/JsonValue.h"

#include <QLocale>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace {

// Rows past these limits stay out of the prompt; the customer list has no such limit.
constexpr qsizetype catalogueLimit = 400;
constexpr int historyLimit = 40;

const QString unrecognised =
    QStringLiteral("Модель не распознала позиции — уточни формулировку (например: «сделай "
                   "счёт ООО Ромашка, 50 штук пакета 105х190»)");

QString catalogueRows(const QList<Item>& items) {
    QStringList rows;
    for (qsizetype i = 0; i < items.size() && i < catalogueLimit; ++i) {
        rows.append(items[i].name + QStringLiteral(" | ") + items[i].unit + QStringLiteral(" | ") +
                    OllamaWire::priceText(items[i].price));
    }
    return rows.join(QLatin1Char('\n'));
}

QString customerRows(const QList<Counterparty>& counterparties) {
    QStringList rows;
    for (const Counterparty& cp : counterparties) {
        if (cp.isClient()) {
            rows.append(cp.name);
        }
    }
    return rows.join(QLatin1Char('\n'));
}

QString historySection(const AppData& data, const Counterparty& buyer) {
    const QList<AIMatch::PriceRow> history = AIMatch::priceHistory(data.invoices, buyer.id, historyLimit);
    // The empty text also tells systemPrompt() to use the rules without history.
    if (history.isEmpty()) {
        return {};
    }
    QStringList rows;
    for (const AIMatch::PriceRow& row : history) {
        rows.append(row.name + QStringLiteral(" | ") + OllamaWire::priceText(row.price));
    }
    return QStringLiteral("\nЦЕНЫ ИЗ ПРЕДЫДУЩИХ СЧЕТОВ контрагента ") + buyer.name +
           QStringLiteral(" (позиция | последняя цена):\n") + rows.join(QLatin1Char('\n'));
}

// The rules must fit the sections that follow. With history, names and prices come from it first
// and the price list fills the gaps; without it, the price list is the one source.
QString rulesText(bool withHistory) {
    if (withHistory) {
        return QStringLiteral(
            "ГЛАВНЫЙ СПИСОК — ЦЕНЫ ИЗ ПРЕДЫДУЩИХ СЧЕТОВ: если позиция есть в нём (например «пакет "
            "160й» — это позиция с размером 160 из него), бери название и цену ОТТУДА. ПРАЙС — "
            "только для позиций, которых в истории нет.");
    }
    return QStringLiteral("name позиции — точно как в ПРАЙСЕ, если позиция там есть (иначе — как сказано);\n"
                          "price — цена из ПРАЙСА (если позиции там нет — 0); qty — количество (1, если не "
                          "сказано).");
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is given in bytes, not characters: a Cyrillic letter takes two in UTF-8.
void text(Writer& out, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    out.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

// Writes one schema node: typed(out, "number") gives {"type":"number"}.
void typed(Writer& out, const char* type, const char* description = nullptr) {
    out.StartObject();
    out.Key("type");
    out.String(type);
    if (description) {
        out.Key("description");
        text(out, QString::fromUtf8(description));
    }
    out.EndObject();
}

// Describes the object readPlan() reads, so the keys here and there must agree. Items are
// required, and a name and quantity in each; price, counterparty and note may be left out. Every
// Start call needs its End and every key its value, or the JSON breaks.
void schema(Writer& out) {
    out.StartObject();
    out.Key("type");
    out.String("object");
    out.Key("properties");
    out.StartObject();
    out.Key("counterparty");
    typed(out, "string", "Название контрагента-покупателя");
    out.Key("items");
    out.StartObject();
    out.Key("type");
    out.String("array");
    out.Key("items");
    out.StartObject();
    out.Key("type");
    out.String("object");
    out.Key("properties");
    out.StartObject();
    out.Key("name");
    typed(out, "string");
    out.Key("qty");
    typed(out, "number");
    out.Key("price");
    typed(out, "number");
    out.EndObject();
    out.Key("required");
    out.StartArray();
    out.String("name");
    out.String("qty");
    out.EndArray();
    out.EndObject();
    out.EndObject();
    out.Key("note");
    typed(out, "string",
          "Внутреннее примечание к счёту, если пользователь что-то добавил (на печать не попадает)");
    out.EndObject();
    out.Key("required");
    out.StartArray();
    out.String("items");
    out.EndArray();
    out.EndObject();
}

void message(Writer& out, const char* role, const QString& content) {
    out.StartObject();
    out.Key("role");
    out.String(role);
    out.Key("content");
    text(out, content);
    out.EndObject();
}

std::optional<QString> optionalText(const JsonValue& object, const char* key) {
    const std::optional<JsonValue> value = object.member(key);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<double> optionalNumber(const JsonValue& object, const char* key) {
    const std::optional<JsonValue> value = object.member(key);
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

// A status line's worth of a server's error body: its first line, at most kErrorLineLength
// characters, ending in "…" where anything was left out.
constexpr qsizetype kErrorLineLength = 300;

QString errorLine(const QByteArray& body) {
    qsizetype end = body.indexOf('\n');
    // A line break at the very end leaves nothing out: for "oops\n" end is 4, end + 1 equals the
    // size, and no "…" is added.
    const bool moreLines = end >= 0 && end + 1 < body.size();
    end = end < 0 ? body.size() : end;
    if (end > 0 && body.at(end - 1) == '\r') {
        --end;
    }
    // Enough bytes for the characters kept; UTF-8 takes at most four per character.
    const bool longLine = end > kErrorLineLength * 4;
    QString line = QString::fromUtf8(body.constData(), longLine ? kErrorLineLength * 4 : end);
    if (line.size() <= kErrorLineLength && !longLine && !moreLines) {
        return line;
    }
    // A short line followed by others has room for the mark. One of exactly 300 characters does
    // not, and goes on to lose its last character to it.
    if (line.size() < kErrorLineLength && !longLine) {
        return line + QStringLiteral("…");
    }
    qsizetype keep = kErrorLineLength - 1;
    // A character outside the basic plane takes two QChars; keeping only the first would leave
    // half of it, so 298 are kept instead.
    if (line.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return line.left(keep) + QStringLiteral("…");
}

// Throws DecodeError for anything but a plan object with the expected types.
Ollama::AIPlan readPlan(const QByteArray& content) {
    const std::unique_ptr<JsonDocument> document = parseJson(content);
    const JsonValue root(*document, QStringLiteral("content"));
    root.requireObject();
    Ollama::AIPlan plan;
    plan.counterparty = optionalText(root, "counterparty");
    plan.note = optionalText(root, "note");
    if (const std::optional<JsonValue> items = root.member("items")) {
        QList<Ollama::AIItem> list;
        for (const JsonValue& element : items->elements()) {
            element.requireObject();
            // The values fill AIItem in its declared order. Quantity and price have the same type,
            // so swapping them would still compile.
            list.append({optionalText(element, "name"), optionalNumber(element, "qty"),
                         optionalNumber(element, "price")});
        }
        // An absent "items" leaves the field unset and an empty array gives an empty list;
        // decodeAnswer() refuses both.
        plan.items = list;
    }
    return plan;
}

} // namespace

namespace OllamaWire {

QString priceText(double price) {
    // NaN and the infinities have no usable text.
    if (!std::isfinite(price)) {
        return QStringLiteral("0");
    }
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QString written = russian.toString(price, 'f', DisplayText::priceDecimals(price));
    const QString decimal = russian.decimalPoint();
    // Zeros are chopped only where there is a decimal mark, or 100 would become 1. With four
    // decimals, "12,5000" becomes "12,5", and "12,0000" loses its zeros and then the comma.
    if (written.contains(decimal)) {
        while (written.endsWith(u'0')) {
            written.chop(1);
        }
        if (written.endsWith(decimal)) {
            written.chop(decimal.size());
        }
    }
    // A tiny negative price can round to "-0".
    return written == QStringLiteral("-0") ? QStringLiteral("0") : written;
}

QString systemPrompt(const AppData& data, const QString& request) {
    QString buyerSection;
    QString history;
    // With no buyer detected both sections stay empty. A buyer without earlier prices gets the
    // first section but the rules for the plain price list.
    if (const std::optional<Counterparty> buyer = AIMatch::detectCounterparty(data.counterparties, request)) {
        buyerSection = QStringLiteral("\nКОНТРАГЕНТ ЭТОГО СЧЕТА уже определён: ") + buyer->name +
                       QStringLiteral(". Укажи в counterparty именно его.");
        history = historySection(data, *buyer);
    }
    return QStringLiteral(
               "Ты ассистент бухгалтерской программы. По описанию пользователя собери счёт на продажу.\n") +
           rulesText(!history.isEmpty()) +
           QStringLiteral("\nЧисла: разделитель тысяч не нужен, десятичный — точка. Не выдумывай лишнего.") +
           buyerSection + history + QStringLiteral("\nПРАЙС (название | ед. | цена за единицу):\n") +
           catalogueRows(data.items) + QStringLiteral("\nКОНТРАГЕНТЫ:\n") + customerRows(data.counterparties);
}

QByteArray chatBody(const QString& model, const QString& prompt, const QString& request, bool withThink) {
    rapidjson::StringBuffer buffer;
    Writer out(buffer);
    out.StartObject();
    out.Key("model");
    text(out, model);
    // Asks for one whole answer, since decodeAnswer() parses the body as a single JSON document.
    out.Key("stream");
    out.Bool(false);
    // Left out entirely on the second attempt, for a server that refuses the key whatever its
    // value.
    if (withThink) {
        out.Key("think");
        out.Bool(false);
    }
    out.Key("format");
    schema(out);
    out.Key("options");
    out.StartObject();
    // Zero makes the model favour its likeliest words, so that equal requests vary less.
    out.Key("temperature");
    out.Int(0);
    out.EndObject();
    out.Key("messages");
    out.StartArray();
    message(out, "system", prompt);
    message(out, "user", request);
    out.EndArray();
    out.EndObject();
    // A copy, since the buffer ends with this function.
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QStringList modelNames(const QByteArray& body) {
    try {
        const std::unique_ptr<JsonDocument> document = parseJson(body);
        const JsonValue root(*document, QStringLiteral("tags"));
        root.requireObject();
        QStringList names;
        if (const std::optional<JsonValue> models = root.member("models")) {
            // The catch is outside the loop, so one malformed entry empties the whole list.
            for (const JsonValue& entry : models->elements()) {
                entry.requireObject();
                names.append(entry.required("name").toString());
            }
        }
        return names;
    } catch (const DecodeError&) {
        return {};
    }
}

Result<Ollama::AIPlan, AIError> decodeAnswer(int status, const QByteArray& body) {
    if (status != 200) {
        // Bytes that are not UTF-8 cannot be shown, so only the status is told, as in "HTTP 502".
        if (!QByteArrayView(body).isValidUtf8()) {
            return AIError{QStringLiteral("HTTP ") + QString::number(status)};
        }
        // Looked for under any status but 200, and before the general case, which would show the
        // server's own line.
        if (body.contains("not found")) {
            return AIError{
                QStringLiteral("Модель не установлена — выполни в терминале: ollama pull <модель>")};
        }
        return AIError{errorLine(body)};
    }
    // Declared outside the block because it is read after the parsed document is gone.
    std::optional<QString> content;
    try {
        const std::unique_ptr<JsonDocument> document = parseJson(body);
        const JsonValue root(*document, QStringLiteral("answer"));
        root.requireObject();
        const JsonValue message = root.required("message");
        message.requireObject();
        content = optionalText(message, "content");
    } catch (const DecodeError& error) {
        return AIError{QStringLiteral("Ответ Ollama не читается: ") + error.message};
    }
    if (!content) {
        return AIError{QStringLiteral("Пустой ответ модели")};
    }
    // The model's own text may be prose or broken JSON. The user is then asked to rephrase,
    // whereas an unreadable outer answer is reported with the decoder's message.
    try {
        Ollama::AIPlan plan = readPlan(content->toUtf8());
        if (!plan.items || plan.items->isEmpty()) {
            return AIError{unrecognised};
        }
        return plan;
    } catch (const DecodeError&) {
        return AIError{unrecognised};
    }
}

} // namespace OllamaWire
