/*
 * Runs the Ollama client against a loopback server with canned answers and checks both what it
 * sends and what it makes of the replies. A test queues its answers first, then calls the models
 * or plan helper, which blocks until the callback has delivered a result, and finally looks at the
 * recorded requests. The server address travels through the user settings, so a test redirects the
 * client by changing that setting. The later tests call the prompt builder directly and need no
 * server.
 */
#include "OllamaServer.h"
#include "TestSupport.h"
#include "assistant/Ollama.h"
#include "assistant/OllamaWire.h"
#include "model/UserDefaults.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString unrecognised =
    QStringLiteral("Модель не распознала позиции — уточни формулировку (например: «сделай "
                   "счёт ООО Ромашка, 50 штук пакета 105х190»)");

// Arrays 50 000 deep: 100 kB that would overflow a recursive reader's stack.
const QByteArray kDeep = QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000);

// The plan is JSON inside a JSON string: content is escaped as the message text, so the client has
// to parse twice. A malformed plan can therefore arrive in a well-formed chat answer.
QByteArray chatAnswer(const QString& content) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}})
        .toJson(QJsonDocument::Compact);
}

// Points the client at its own server before each test and turns the callback interface into
// blocking calls. GoogleTest builds a new fixture for each test, so queued answers and recorded
// requests don't carry over.
class OllamaTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // This must come before setServer writes its value: QSettings::setPath has no effect on
        // settings objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, filePath(QStringLiteral("config")));
        setServer(m_server.base());
    }

    static void setServer(const QString& base) {
        UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"), base);
    }

    // Starts the request, then spins a local event loop until the callback has stored its result.
    // If nothing arrives in time, the caller gets the error "no answer" instead of a hang.
    Result<QStringList, AIError> models() {
        std::optional<Result<QStringList, AIError>> result;
        QEventLoop loop;
        Ollama::models(&loop, [&](Result<QStringList, AIError> r) {
            result.emplace(std::move(r));
            loop.quit();
        });
        wait(loop, [&] { return result.has_value(); });
        return result.value_or(AIError{QStringLiteral("no answer")});
    }

    Result<Ollama::AIPlan, AIError> plan(const QString& request, const AppData& data = {}) {
        std::optional<Result<Ollama::AIPlan, AIError>> result;
        QEventLoop loop;
        Ollama::plan(data, request, QStringLiteral("qwen3.5:2b"), &loop,
                     [&](Result<Ollama::AIPlan, AIError> r) {
                         result.emplace(std::move(r));
                         loop.quit();
                     });
        // The stored result, not the loop, tells whether the callback has run, because a quit()
        // issued before exec() is lost.
        wait(loop, [&] { return result.has_value(); });
        return result.value_or(AIError{QStringLiteral("no answer")});
    }

    // Skips the loop when the callback has already run, as exec() would otherwise sit there until
    // the timer fires. The 20-second limit ends the wait for a callback that never comes, and the
    // timer dies with the loop.
    static void wait(QEventLoop& loop, const std::function<bool()>& done) {
        if (!done()) {
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    // The index counts all requests of the current test, resends included, in the order the server
    // received them.
    QJsonObject sentBody(qsizetype i) const {
        return QJsonDocument::fromJson(m_server.requests().at(i).body).object();
    }

    OllamaServer m_server;
    QObject m_context; // of the calls that wait without a loop of their own
};

} // namespace

TEST_F(OllamaTest, ModelList) {
    m_server.answer(200, R"({"models":[{"name":"qwen3.5:2b","size":1},{"name":"llama3"}]})");
    const Result<QStringList, AIError> names = models();
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.value(), (QStringList{QStringLiteral("qwen3.5:2b"), QStringLiteral("llama3")}));
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests()[0].method, "GET");
    EXPECT_EQ(m_server.requests()[0].target, "/api/tags");

    // Anything but the expected JSON is an empty list, whatever the status.
    const QByteArray empties[] = {"<html>Internal error</html>",
                                  R"({"error":"boom"})",
                                  R"({"models":null})",
                                  R"({"models":[{"name":"a"},{"size":2}]})",
                                  R"({"models":[]})",
                                  R"({"models":[{"name":"a","x":)" + kDeep + "}]}"};
    // A single entry without a name empties the whole list, not just that entry. The last body has
    // a valid name, but nesting under a key nobody asked for still makes it unreadable.
    for (const QByteArray& body : empties) {
        SCOPED_TRACE(body.left(80).toStdString());
        m_server.answer(body.startsWith('<') ? 500 : 200, body);
        const Result<QStringList, AIError> none = models();
        // The call succeeds with no names, so the caller sees the same result as from a server
        // that has no models installed.
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(none.value().isEmpty());
    }
}

TEST_F(OllamaTest, AddressesAndAStoppedServer) {
    setServer(m_server.base() + QLatin1Char('/'));
    m_server.answer(200, R"({"models":[]})");
    ASSERT_TRUE(models().ok());
    // The base is taken as it stands, its slash and the path's both.
    EXPECT_EQ(m_server.requests().at(0).target, "//api/tags");

    // The space makes the address invalid, so no answer is queued. The list treats this as no
    // models, while a plan reports the bad address.
    setServer(QStringLiteral("http://exa mple:11434"));
    const Result<QStringList, AIError> none = models();
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isEmpty());
    const Result<Ollama::AIPlan, AIError> bad = plan(QStringLiteral("счёт"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), QStringLiteral("Некорректный адрес Ollama"));

    // Neither a stopped server nor a stopped proxy let the request reach the model.
    const RefusingPort refusing;
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(refusing.number());
    struct Unreached {
        const char* name;
        QString base;
        QList<std::pair<QByteArray, QByteArray>> environment;
        QString message;
    };
    const Unreached cases[] = {
        {"a stopped server",
         QStringLiteral("http://") + closed,
         {},
         QStringLiteral("Не удалось подключиться к Ollama: сервер %1 не принимает соединения").arg(closed)},
        // Loopback is never proxied: only a server elsewhere is reached through the proxy.
        {"a stopped proxy",
         QStringLiteral("http://model.invalid:11434"),
         {{"http_proxy", "http://" + closed.toLatin1()}},
         QStringLiteral("Не удалось подключиться к Ollama: прокси %1 не принимает соединения").arg(closed)},
    };
    for (const Unreached& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment(c.environment);
        setServer(c.base);
        // A refused connection is an error for the list too, unlike the malformed address above.
        // The message has to name the side that refused, the server or the proxy.
        const Result<QStringList, AIError> unlisted = models();
        ASSERT_FALSE(unlisted.ok());
        EXPECT_EQ(unlisted.error().message(), c.message);
        const Result<Ollama::AIPlan, AIError> unplanned = plan(QStringLiteral("счёт"));
        ASSERT_FALSE(unplanned.ok());
        EXPECT_EQ(unplanned.error().message(), c.message);
    }

    // With the setting gone, the client falls back to its default address.
    UserDefaults::open()->remove(QStringLiteral("aiOllamaURL"));
    EXPECT_EQ(Ollama::serverBase(), QStringLiteral("http://127.0.0.1:11434"));
}

TEST_F(OllamaTest, ChatRequestAndPlan) {
    // The unknown key "extra" must be ignored and not spoil the plan.
    m_server.answer(
        200, chatAnswer(R"({"counterparty":"Ромашка","items":[{"name":"Пакет","qty":50,"price":12.5}],)"
                        R"("note":"срочно","extra":true})"));
    // The quotes and Cyrillic letters check the escaping: the text must come back unchanged from
    // the body that was sent.
    const QString request = QStringLiteral("сделай счёт Ромашке, 50 пакетов \"105х190\"");
    const Result<Ollama::AIPlan, AIError> result = plan(request);
    ASSERT_TRUE(result.ok()) << result.error().message().toStdString();
    EXPECT_EQ(result.value(), (Ollama::AIPlan{QStringLiteral("Ромашка"),
                                              QList<Ollama::AIItem>{{QStringLiteral("Пакет"), 50.0, 12.5}},
                                              QStringLiteral("срочно")}));

    ASSERT_EQ(m_server.requests().size(), 1);
    const HttpRequest& sent = m_server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/chat");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    const QJsonObject body = sentBody(0);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches a key that should not be there.
    EXPECT_EQ(body.keys(),
              (QStringList{QStringLiteral("format"), QStringLiteral("messages"), QStringLiteral("model"),
                           QStringLiteral("options"), QStringLiteral("stream"), QStringLiteral("think")}));
    EXPECT_EQ(body[QStringLiteral("model")].toString(), QStringLiteral("qwen3.5:2b"));
    // Compared as a JSON value because toBool() would also give false for a key that is absent or
    // not a boolean.
    EXPECT_EQ(body[QStringLiteral("stream")], QJsonValue(false));
    EXPECT_EQ(body[QStringLiteral("think")], QJsonValue(false));
    EXPECT_EQ(body[QStringLiteral("options")].toObject(), (QJsonObject{{QStringLiteral("temperature"), 0}}));
    const QJsonArray messages = body[QStringLiteral("messages")].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject()[QStringLiteral("role")].toString(), QStringLiteral("system"));
    // The plan helper was called without data, so the expected prompt is built from an empty
    // AppData and the same request.
    EXPECT_EQ(messages[0].toObject()[QStringLiteral("content")].toString(),
              OllamaWire::systemPrompt({}, request));
    EXPECT_EQ(messages[1].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                   {QStringLiteral("content"), request}}));
    const QJsonObject expectedSchema = QJsonDocument::fromJson(R"json({
        "type": "object",
        "properties": {
            "counterparty": {"type": "string", "description": "Название контрагента-покупателя"},
            "items": {"type": "array", "items": {"type": "object",
                "properties": {"name": {"type": "string"}, "qty": {"type": "number"}, "price": {"type": "number"}},
                "required": ["name", "qty"]}},
            "note": {"type": "string",
                "description": "Внутреннее примечание к счёту, если пользователь что-то добавил (на печать не попадает)"}
        },
        "required": ["items"]})json")
                                           .object();
    // A typing mistake in the schema above would parse to an empty object, which would then match
    // a request with no schema.
    ASSERT_FALSE(expectedSchema.isEmpty());
    EXPECT_EQ(body[QStringLiteral("format")].toObject(), expectedSchema);
}

// A 400 whose text mentions think makes the client send the request again without that key. The
// second refusal mentions it too, yet there is no third request, and the user sees the second
// error.
TEST_F(OllamaTest, ThinkIsRetriedOnceWithoutTheKey) {
    m_server.answer(400, R"({"error":"model does not support think"})");
    m_server.answer(400, R"({"error":"think again"})");
    const Result<Ollama::AIPlan, AIError> result = plan(QStringLiteral("счёт"));
    ASSERT_EQ(m_server.requests().size(), 2);
    EXPECT_TRUE(sentBody(0).contains(QStringLiteral("think")));
    EXPECT_FALSE(sentBody(1).contains(QStringLiteral("think")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), QStringLiteral(R"({"error":"think again"})"));

    // This refusal does not mention think, so it is reported at once. The request count goes from
    // 2 to 3, not to 4.
    m_server.answer(400, R"({"error":"bad request"})");
    EXPECT_EQ(plan(QStringLiteral("счёт")).error().message(), QStringLiteral(R"({"error":"bad request"})"));
    EXPECT_EQ(m_server.requests().size(), 3) << "no resend";
}

TEST_F(OllamaTest, AnswersThatGiveNoPlan) {
    // Each row is one reply that must end in an error, with the exact text shown to the user.
    // Failed statuses take their text from the body where it is readable, while replies with
    // status 200 fail over their content.
    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    // Error text is cut to its first line and to 300 UTF-16 units, the ellipsis included. So 300
    // letters fit whole, while 400 become 299 and the ellipsis. An emoji takes two units: 299
    // would split the 150th, so 149 are kept. A trailing line break alone adds no ellipsis, and
    // bytes that are not UTF-8 give just the status.
    const Case cases[] = {
        {404, R"({"error":"model 'x' not found, try pulling it first"})",
         QStringLiteral("Модель не установлена — выполни в терминале: ollama pull <модель>")},
        {500, "\xff\xfe", QStringLiteral("HTTP 500")},
        {503, "занят", QStringLiteral("занят")},
        {500, "ошибка модели\r\nподробности\nещё", QStringLiteral("ошибка модели…")},
        {500, "одна строка\n", QStringLiteral("одна строка")},
        {500, QByteArray(300, 'e'), QString(300, u'e')},
        {500, QByteArray(10 << 20, 'e'), QString(299, u'e') + QStringLiteral("…")},
        {500, QString(400, u'ж').toUtf8(), QString(299, u'ж') + QStringLiteral("…")},
        {500, QString::fromUtf16(u"😀").repeated(200).toUtf8(),
         QString::fromUtf16(u"😀").repeated(149) + QStringLiteral("…")},
        {200, R"({"message":{}})", QStringLiteral("Пустой ответ модели")},
        {200, R"({"message":{"content":null}})", QStringLiteral("Пустой ответ модели")},
        {200, chatAnswer(R"({"items":[]})"), unrecognised},
        {200, chatAnswer(R"({"counterparty":"А"})"), unrecognised},
        {200, chatAnswer(R"({"items":[{"name":"Пакет","qty":"50"}]})"), unrecognised},
        {200, chatAnswer(R"({"items":[{"name":5}]})"), unrecognised},
        {200, chatAnswer("не JSON"), unrecognised},
        {200, chatAnswer(QString::fromLatin1(R"({"items":[{"name":"a","x":)" + kDeep + "}]}")), unrecognised},
        {200, R"({"message":{"content":"{}","x":)" + kDeep + "}}",
         QStringLiteral(
             "Ответ Ollama не читается: ошибка JSON в позиции 542: вложенность глубже 512 уровней")},
    };
    // In the last row 31 characters precede the arrays and two objects are already open. So 510
    // arrays reach the limit of 512, and the 511th, at character 31 + 511 = 542, is the one
    // refused. The same nesting inside content spoils only the plan, so that row gets the
    // unrecognised message instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(80).toStdString());
        m_server.answer(c.status, c.body);
        const Result<Ollama::AIPlan, AIError> result = plan(QStringLiteral("счёт"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), c.message);
    }
    // An answer that is not the chat JSON fails too.
    m_server.answer(200, "<html/>");
    EXPECT_FALSE(plan(QStringLiteral("счёт")).ok());
}

// The list and the chat have separate caps, 8 MB and 64 MB. A list that is cut off is an error,
// although a complete but unreadable one counts as empty.
TEST_F(OllamaTest, AnswersThatNeverEndStopAtTheSizeCap) {
    m_server.answerEndlessly(R"({"models":[)");
    const Result<QStringList, AIError> names = models();
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.error().message(),
              QStringLiteral("Ошибка связи с Ollama: ответ сервера больше 8 МБ — чтение прервано"));
    // More than 8,388,608 bytes must have gone out, which shows that the client read up to the cap
    // and did not fail earlier for another reason.
    EXPECT_GT(m_server.endlessBytesSent(), 8 << 20);

    m_server.answerEndlessly(R"({"message":{"content":")");
    const Result<Ollama::AIPlan, AIError> chat = plan(QStringLiteral("счёт"));
    ASSERT_FALSE(chat.ok());
    EXPECT_EQ(chat.error().message(),
              QStringLiteral("Ошибка связи с Ollama: ответ сервера больше 64 МБ — чтение прервано"));
    EXPECT_GT(m_server.endlessBytesSent(), 64 << 20);
}

// Two caps are needed, because either kind of endless header slips past the other's check. Each
// filler line is 28 bytes, so 1000 of them make only 28,000 bytes and trip the count. The second
// piece has no line break, so the count never grows and only the line length can stop it.
TEST_F(OllamaTest, HeadersThatNeverEndStopAtTheirCap) {
    struct Case {
        QByteArray piece;
        QString error;
    };
    for (const Case& c :
         {Case{"X-Filler: 0123456789abcdef\r\n",
               QStringLiteral(
                   "Ошибка связи с Ollama: в ответе сервера больше 1000 заголовков — чтение прервано")},
          Case{"0123456789abcdef",
               QStringLiteral("Ошибка связи с Ollama: строка заголовка ответа сервера больше "
                              "100 КБ — чтение прервано")}}) {
        SCOPED_TRACE(c.piece.toStdString());
        m_server.answerWithEndlessHead(c.piece);
        const Result<QStringList, AIError> names = models();
        ASSERT_FALSE(names.ok());
        EXPECT_EQ(names.error().message(), c.error);
        // Queued again because each request uses up one answer; the chat must stop at the same
        // caps as the list.
        m_server.answerWithEndlessHead(c.piece);
        const Result<Ollama::AIPlan, AIError> chat = plan(QStringLiteral("счёт"));
        ASSERT_FALSE(chat.ok());
        EXPECT_EQ(chat.error().message(), c.error);
    }
}

// Data keeps trickling in, so a timeout that restarts with each arrival would not end these
// requests. The deadline has to cover the whole request.
TEST_F(OllamaTest, AnswersThatDripEndAtTheRequestDeadline) {
    Ollama::Limits limits;
    // One second keeps the test short and gives the "1 с" in the message. The waits below allow 20
    // seconds, so they run out only if the deadline fails to work.
    limits.modelsDeadlineMs = 1000;
    limits.chatDeadlineMs = 1000;
    m_server.answerDripping(R"({"models":[]})", 50);
    std::optional<Result<QStringList, AIError>> names;
    // Called directly because the models helper has no way to pass limits.
    Ollama::models(
        &m_context, [&](Result<QStringList, AIError> r) { names.emplace(std::move(r)); }, limits);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.has_value(); }, 20000)) << "the list never ended";
    ASSERT_FALSE(names->ok());
    EXPECT_EQ(names->error().message(), QStringLiteral("Ошибка связи с Ollama: сервер не ответил за 1 с"));

    // Read to its end, this answer would give a plan, since it has an item, so the error can only
    // come from the deadline.
    m_server.answerDripping(chatAnswer(R"({"items":[{"name":"Пакет"}]})"), 50);
    std::optional<Result<Ollama::AIPlan, AIError>> chat;
    Ollama::plan(
        {}, QStringLiteral("счёт"), QStringLiteral("qwen3.5:2b"), &m_context,
        [&](Result<Ollama::AIPlan, AIError> r) { chat.emplace(std::move(r)); }, limits);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.has_value(); }, 20000)) << "the chat never ended";
    ASSERT_FALSE(chat->ok());
    EXPECT_EQ(chat->error().message(), QStringLiteral("Ошибка связи с Ollama: сервер не ответил за 1 с"));

    // The defaults are checked here because the calls above replace them: 10 seconds for the list
    // and 3 minutes for the chat.
    EXPECT_EQ(Ollama::Limits().modelsDeadlineMs, 10000);
    EXPECT_EQ(Ollama::Limits().chatDeadlineMs, 180000);
}

// What counts is that the list has an item, even one with no fields; an empty list is rejected as
// unrecognised. A null note is the same as no note.
TEST_F(OllamaTest, AnItemWithoutKeysIsStillAPlan) {
    m_server.answer(200, chatAnswer(R"({"items":[{}],"note":null})"));
    const Result<Ollama::AIPlan, AIError> result = plan(QStringLiteral("счёт"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (Ollama::AIPlan{std::nullopt, QList<Ollama::AIItem>{{}}, std::nullopt}));
}

TEST(OllamaPromptTest, PricesAndSections) {
    struct Price {
        double value;
        QString text;
    };
    // Prices use a decimal comma, no thousands separator and no trailing zeros. The sum 0.1 + 0.2
    // is slightly above 0.3 in binary, and rounding must hide that. A price that is not a number
    // prints as 0.
    for (const Price& p : {Price{15000, QStringLiteral("15000")}, Price{12.5, QStringLiteral("12,5")},
                           Price{0.1 + 0.2, QStringLiteral("0,3")}, Price{7.006, QStringLiteral("7,006")},
                           Price{45.125, QStringLiteral("45,125")},
                           Price{33.33333, QStringLiteral("33,3333")}, Price{2.5, QStringLiteral("2,5")},
                           Price{0, QStringLiteral("0")}, Price{qQNaN(), QStringLiteral("0")}}) {
        SCOPED_TRACE(p.value);
        EXPECT_EQ(OllamaWire::priceText(p.value), p.text);
    }

    AppData data;
    Counterparty buyer;
    buyer.name = QStringLiteral("ООО Ромашка");
    Counterparty supplier;
    supplier.name = QStringLiteral("Поставщик");
    // A counterparty marked this way must stay out of the prompt, so the expected list at its end
    // names only the buyer.
    supplier.notClient = true;
    data.counterparties = {buyer, supplier};
    // These rules apply while the buyer has no earlier invoices; the last check below expects a
    // history section in their place.
    const QString twoLineRules = QStringLiteral(
        "name позиции — точно как в ПРАЙСЕ, если позиция там есть (иначе — как сказано);\n"
        "price — цена из ПРАЙСА (если позиции там нет — 0); qty — количество (1, если не сказано).");
    const QString head = QStringLiteral(
        "Ты ассистент бухгалтерской программы. По описанию пользователя собери счёт на продажу.\n");
    const QString numbers =
        QStringLiteral("\nЧисла: разделитель тысяч не нужен, десятичный — точка. Не выдумывай лишнего.");
    // The catalogue is empty here, yet its heading stays, followed by a blank line where the rows
    // would be.
    const QString tail =
        QStringLiteral("\nПРАЙС (название | ед. | цена за единицу):\n\nКОНТРАГЕНТЫ:\nООО Ромашка");
    const QString buyerSection = QStringLiteral(
        "\nКОНТРАГЕНТ ЭТОГО СЧЕТА уже определён: ООО Ромашка. Укажи в counterparty именно его.");

    // The request names nobody, so the prompt must not settle on a buyer, even though there is
    // only one client to choose from.
    EXPECT_EQ(OllamaWire::systemPrompt(data, QStringLiteral("счёт на пакеты")),
              head + twoLineRules + numbers + tail);
    // One lower-case word is enough to find "ООО Ромашка": neither the legal form nor the capital
    // letter is required.
    EXPECT_EQ(OllamaWire::systemPrompt(data, QStringLiteral("счёт ромашка")),
              head + twoLineRules + numbers + buyerSection + tail);

    Invoice earlier;
    earlier.counterpartyId = buyer.id;
    // Only the name and the price reach the history section, as "Пакет 105х190 | 1234,5"; the
    // quantity 50 must not appear there.
    earlier.lines = {makeInvoiceLine(QStringLiteral("Пакет 105х190"), QStringLiteral("шт"), 50, 1234.5)};
    data.invoices = {earlier};
    EXPECT_EQ(
        OllamaWire::systemPrompt(data, QStringLiteral("счёт ромашка")),
        head +
            QStringLiteral(
                "ГЛАВНЫЙ СПИСОК — ЦЕНЫ ИЗ ПРЕДЫДУЩИХ СЧЕТОВ: если позиция есть в нём (например «пакет "
                "160й» — это позиция с размером 160 из него), бери название и цену ОТТУДА. ПРАЙС — "
                "только для позиций, которых в истории нет.") +
            numbers + buyerSection +
            QStringLiteral("\nЦЕНЫ ИЗ ПРЕДЫДУЩИХ СЧЕТОВ контрагента ООО Ромашка (позиция | последняя цена):\n"
                           "Пакет 105х190 | 1234,5") +
            tail);
}

// One row more than the limit, so that the cut falls exactly between rows 400 and 401.
TEST(OllamaPromptTest, TheFirst400CatalogueRows) {
    AppData data;
    for (int i = 1; i <= 401; ++i) {
        Item item;
        item.name = QStringLiteral("Товар %1").arg(i);
        item.unit = QStringLiteral("кг");
        // The price equals the row number, so a row paired with another row's price would not
        // match the expected text.
        item.price = i;
        data.items.append(item);
    }
    const QString prompt = OllamaWire::systemPrompt(data, QStringLiteral("счёт"));
    EXPECT_TRUE(prompt.contains(
        QStringLiteral("(название | ед. | цена за единицу):\nТовар 1 | кг | 1\nТовар 2 | кг | 2\n")));
    // The counterparty heading right after row 400 proves that the catalogue ends there, with no
    // note about dropped rows.
    EXPECT_TRUE(prompt.contains(QStringLiteral("\nТовар 400 | кг | 400\nКОНТРАГЕНТЫ:\n")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Товар 401")));
}
