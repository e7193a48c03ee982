#include "references/InnLookup.h"

#include "model/JsonDocument.h"
#include "net/Http.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace InnLookup {

LookupError LookupError::badInn() {
    return {Kind::BadInn, QStringLiteral("ИНН должен содержать 10 цифр (юрлицо) или 12 цифр (ИП)")};
}

LookupError LookupError::notFound() {
    return {Kind::NotFound, QStringLiteral("ФНС ничего не нашла по этому ИНН")};
}

namespace {

// "20 секунд", "1 секунду", "3 секунды"; a fraction of a second is "0,3 секунды".
QString secondsText(int ms) {
    if (ms % 1000 != 0) {
        return QString::number(ms / 1000.0, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QStringLiteral(" секунды");
    }
    const int seconds = ms / 1000;
    const int lastTwo = seconds % 100;
    const int last = seconds % 10;
    const bool teen = lastTwo >= 11 && lastTwo <= 14;
    const QString word = !teen && last == 1                ? QStringLiteral("секунду")
                         : !teen && last >= 2 && last <= 4 ? QStringLiteral("секунды")
                                                           : QStringLiteral("секунд");
    return QString::number(seconds) + QLatin1Char(' ') + word;
}

} // namespace

LookupError LookupError::timeout(int deadlineMs) {
    return {Kind::Timeout, QStringLiteral("ФНС не ответила за ") + secondsText(deadlineMs) +
                               QStringLiteral(" — попробуйте ещё раз")};
}

LookupError LookupError::captcha() {
    return {Kind::Captcha, QStringLiteral("ФНС требует капчу — попробуйте позже")};
}

namespace {

const QString kRegisterBase = QStringLiteral("https://egrul.nalog.ru/");
const QString kSiteBase = QStringLiteral("https://sbis.ru/");
const QByteArray kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/126.0 Safari/537.36";

QUrl baseUrl(const char* variable, const QString& fallback) {
    QString text = qEnvironmentVariable(variable);
    if (text.isEmpty()) {
        text = fallback;
    }
    if (!text.endsWith(QLatin1Char('/'))) {
        text += QLatin1Char('/');
    }
    return QUrl(text);
}

QString asciiDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    return digits;
}

// The INN's digits as ASCII: decimal digits of any script count as their values. Any other numeric
// character (a fraction, a superscript, a Roman numeral) has no digit to send, so the INN is unreadable
// (empty).
QString innDigits(const QString& text) {
    QString digits;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Number_DecimalDigit) {
            digits.append(QLatin1Char(char('0' + QChar::digitValue(c))));
        } else if (QChar::isNumber(c)) {
            return {};
        }
    }
    return digits;
}

// The token goes into the request path: one path segment of plain characters, never "." or "..".
bool isSafeToken(const QString& token) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    return pattern.match(token).hasMatch() && token != QLatin1String(".") && token != QLatin1String("..");
}

bool isKpp(const QString& kpp) {
    return kpp.size() == 9 && asciiDigits(kpp) == kpp;
}

QByteArray pem(const QList<QSslCertificate>& certificates) {
    QByteArray text;
    for (const QSslCertificate& certificate : certificates) {
        text += certificate.toPem();
    }
    return text;
}

std::unique_ptr<JsonDocument> jsonObject(const QByteArray& body) {
    try {
        std::unique_ptr<JsonDocument> document = parseJson(body);
        return document->IsObject() ? std::move(document) : nullptr;
    } catch (const DecodeError&) {
        return nullptr;
    }
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::optional<QString> stringMember(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = member(object, key);
    if (!value || !value->IsString()) {
        return std::nullopt;
    }
    return QString::fromUtf8(value->GetString(), static_cast<qsizetype>(value->GetStringLength()));
}

QString trimSpacesTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

std::optional<QString> nonEmpty(std::optional<QString> text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

// The row of the INN, else the first; none when "rows" is not a non-empty array of objects.
const rapidjson::Value* pickRow(const rapidjson::Value& answer, const QString& digits) {
    const rapidjson::Value* rows = member(answer, "rows");
    if (!rows || !rows->IsArray() || rows->Empty()) {
        return nullptr;
    }
    for (const rapidjson::Value& row : rows->GetArray()) {
        if (!row.IsObject()) {
            return nullptr;
        }
    }
    for (const rapidjson::Value& row : rows->GetArray()) {
        if (stringMember(row, "i") == digits) {
            return &row;
        }
    }
    return &(*rows)[0];
}

Found foundFromRow(const rapidjson::Value& row) {
    Found found;
    found.fullName = trimSpacesTabs(stringMember(row, "n").value_or(QString()));
    found.name = trimSpacesTabs(stringMember(row, "c").value_or(QString()));
    if (found.name.isEmpty()) {
        found.name = found.fullName;
    }
    found.kpp = nonEmpty(stringMember(row, "p"));
    found.ogrn = nonEmpty(stringMember(row, "o"));
    return found;
}

std::optional<QString> addressOnPage(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString page = decoder(body);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    static const QRegularExpression label(QStringLiteral("Юридический адрес:</b>\\s*([^<]{5,200})"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = label.match(page);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString address = match.captured(1).trimmed();
    if (address.endsWith(QLatin1Char('.'))) {
        address.chop(1);
    }
    return address;
}

// One lookup: the search, the polls, then the address page, each answer handled as it comes.
class Run : public QObject {
public:
    Run(QString digits, Options options, Done done, QObject* parent)
        : QObject(parent)
        , m_digits(std::move(digits))
        , m_options(std::move(options))
        , m_done(std::move(done)) {}

    void start() {
        if (m_digits.size() != 10 && m_digits.size() != 12) {
            QTimer::singleShot(0, this, [this] { finish(LookupError::badInn()); });
            return;
        }
        search();
    }

private:
    Http::Request request(const QUrl& url) const {
        Http::Request r;
        r.url = url;
        r.headers = {{"User-Agent", kUserAgent}};
        r.deadlineMs = m_options.requestTimeoutMs;
        r.maxBodyBytes = m_options.maxAnswerBytes;
        r.extraCaPem = pem(m_options.extraCaCertificates);
        return r;
    }

    // The search and the polls: one session's cookies, and the register's own headers.
    Http::Request registerRequest(const QUrl& url) const {
        Http::Request r = request(url);
        r.headers.append(
            {"Referer", m_options.registerBase.resolved(QUrl(QStringLiteral("index.html"))).toEncoded()});
        r.headers.append(Http::Header{"X-Requested-With", "XMLHttpRequest"});
        r.cookies = m_cookies;
        return r;
    }

    // Runs the handler with the whole answer; a request that got none ends the lookup instead.
    template <typename Handler> void whenAnswered(Http::Request request, Handler handler) {
        Http::send(std::move(request), this, [this, handler](const Http::Outcome& outcome) mutable {
            if (outcome) {
                handler(outcome.value());
            } else {
                finish(LookupError::transport(QStringLiteral("ФНС недоступна: ") + outcome.error().message));
            }
        });
    }

    void search() {
        Http::Request r = registerRequest(m_options.registerBase);
        r.method = "POST";
        r.headers.append(Http::Header{"Accept", "application/json, text/javascript, */*; q=0.01"});
        r.headers.append(Http::Header{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"});
        r.body = "query=" + m_digits.toLatin1() + "&region=&nameEq=&page=&vyp3CaptchaToken=";
        whenAnswered(std::move(r), [this](const Http::Response& answer) { searchAnswered(answer); });
    }

    void searchAnswered(const Http::Response& answer) {
        const std::unique_ptr<JsonDocument> json = answer.status == 200 ? jsonObject(answer.body) : nullptr;
        const std::optional<QString> token = json ? stringMember(*json, "t") : std::nullopt;
        if (!token) {
            finish(LookupError::network(kSearchNotCreated));
            return;
        }
        const rapidjson::Value* captcha = member(*json, "captchaRequired");
        if (captcha && captcha->IsTrue()) {
            finish(LookupError::captcha());
            return;
        }
        if (!isSafeToken(*token)) {
            finish(LookupError::network(kSearchNotCreated));
            return;
        }
        m_token = *token;
        m_deadline = QDeadlineTimer(m_options.pollDeadlineMs);
        pollOrGiveUp();
    }

    void pollOrGiveUp() {
        if (m_deadline.hasExpired()) {
            finish(LookupError::timeout(m_options.pollDeadlineMs));
            return;
        }
        QTimer::singleShot(m_options.pollPauseMs, this, [this] { poll(); });
    }

    void poll() {
        QUrl url(m_options.registerBase.toString() + QStringLiteral("search-result/") + m_token);
        url.setQuery(QStringLiteral("r=") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        whenAnswered(registerRequest(url),
                     [this](const Http::Response& answer) { pollAnswered(answer.body); });
    }

    void pollAnswered(const QByteArray& body) {
        const std::unique_ptr<JsonDocument> answer = jsonObject(body);
        if (!answer || stringMember(*answer, "status") == QStringLiteral("wait")) {
            pollOrGiveUp();
            return;
        }
        const rapidjson::Value* row = pickRow(*answer, m_digits);
        if (!row) {
            finish(LookupError::notFound());
            return;
        }
        fetchAddress(foundFromRow(*row));
    }

    void fetchAddress(Found found) {
        if (found.kpp && !isKpp(*found.kpp)) {
            finish(found);
            return;
        }
        QString page = m_options.siteBase.toString() + QStringLiteral("contragents/") + m_digits;
        if (found.kpp) {
            page += QLatin1Char('/') + *found.kpp;
        }
        // The address is extra: a page that fails in any way, or comes short, leaves it out.
        Http::send(request(QUrl(page)), this, [this, found](const Http::Outcome& outcome) mutable {
            if (outcome) {
                found.address = nonEmpty(addressOnPage(outcome.value().body));
            }
            finish(found);
        });
    }

    void finish(const Outcome& outcome) {
        const Done done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (done) {
            done(outcome);
        }
    }

    const std::shared_ptr<Http::CookieJar> m_cookies = Http::newCookieJar(); // this lookup's own
    QString m_digits;
    Options m_options;
    Done m_done;
    QString m_token;
    QDeadlineTimer m_deadline;
};

} // namespace

Options defaultOptions() {
    Options options;
    options.registerBase = baseUrl("ZARNIK_INN_REGISTER_URL", kRegisterBase);
    options.siteBase = baseUrl("ZARNIK_INN_PAGES_URL", kSiteBase);
    return options;
}

QObject* lookup(const QString& inn, QObject* context, Done done, const Options& options) {
    auto* run = new Run(innDigits(inn), options, std::move(done), context);
    run->start();
    return run;
}

} // namespace InnLookup
