// The network clients against a hostile loopback peer: each row of the table is one way a server may
// break HTTP, sent to the company lookup (over HTTPS and HTTP) and to the model server's two calls.
// Every row ends with the text its caller shows, not long past the request's deadline, holding less
// than three times the body cap in memory; "found" only ever comes from whole answers.

#include "HttpPeer.h"
#include "ProxyPeer.h"
#include "SmtpPeers.h"
#include "TestSupport.h"
#include "assistant/Ollama.h"
#include "model/UserDefaults.h"
#include "net/Http.h"
#include "net/HttpService.h"
#include "references/InnLookup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

#include <sched.h>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The deadline of a request to a peer that answers: far above what its answer takes on a loaded
// machine, eleven handshakes of a redirect chain under the sanitizers included, so only a peer that
// never ends meets it.
constexpr int kDeadlineMs = 120'000;
#ifdef ZARNIK_SANITIZED
// Sanitized beside the rest of the suite, a thread may wait seconds for a processor.
constexpr int kSlackMs = 20'000;
constexpr int kShortDeadlineMs = 3000;
#else
constexpr int kSlackMs = 10'000;
constexpr int kShortDeadlineMs = 500; // of a request whose time-out is the subject
#endif
// How long past its deadline a request may end: the deadline once more and a margin for a loaded
// machine, still far below the wait for a request whose deadline is not kept.
constexpr int lateLimit(int deadlineMs) {
    return 2 * deadlineMs + kSlackMs;
}
constexpr qint64 kLookupCap = 8 << 20;
constexpr qint64 kModelsCap = 8 << 20;
constexpr qint64 kChatCap = 16 << 20; // a quarter of the real one, so a loopback peer fills it in time

const QByteArray kToken = R"({"t":"Ab-9._x"})";
const QByteArray kRows =
    R"({"rows":[{"i":"7701234567","n":"ООО «Полное имя»","c":"ООО «Ромашка»","p":"770101001"}]})";
const QByteArray kPage = "<b>Юридический адрес:</b> 125009, г. Москва, ул. Тверская, д. 1</b>";
const QByteArray kTags = R"({"models":[{"name":"qwen3.5:2b"},{"name":"llama3"}]})";
const QByteArray kChat = R"({"message":{"content":"{\"items\":[{\"name\":\"Пакет\"}]}"}})";

const QString kFoundWhole = QStringLiteral("найдено: ООО «Ромашка», 125009, г. Москва, ул. Тверская, д. 1");
const QString kFoundWithoutAddress = QStringLiteral("найдено: ООО «Ромашка», без адреса");
const QString kModels = QStringLiteral("модели: qwen3.5:2b, llama3");
const QString kPlan = QStringLiteral("план: Пакет");

// Kilobytes of this process now, and at most since the last reset.
qint64 statusKb(const QByteArray& field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// False where the peak cannot be told: under AddressSanitizer freed blocks stay in its quarantine,
// so the peak is the sanitizer's, not the client's.
bool resetPeakMemory() {
#ifdef ZARNIK_SANITIZED
    return false;
#else
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
#endif
}

// Where a hostile answer may send the client: another port of the same scheme, a plain HTTP server.
struct Elsewhere {
    QUrl samePort; // the honest peer, this scheme, another port
    QUrl plain;    // the honest peer over plain HTTP
};

// One way to answer a request whose honest body is `body`.
using Form =
    std::function<HttpResponse(const HttpRequest& request, const QByteArray& body, const Elsewhere&)>;

HttpResponse raw(const QByteArray& bytes) {
    HttpResponse r;
    r.raw = bytes;
    return r;
}

// The form of a row that answers with these bytes, made from the honest body.
Form answer(std::function<QByteArray(const QByteArray& body)> bytes) {
    return [bytes](const HttpRequest&, const QByteArray& body, const Elsewhere&) { return raw(bytes(body)); };
}

// The body cap of the caller that sent the request.
qint64 capOf(const HttpRequest& request) {
    return request.target.endsWith("/api/chat")   ? kChatCap
           : request.target.endsWith("/api/tags") ? kModelsCap
                                                  : kLookupCap;
}

QByteArray length(const QByteArray& body, qint64 delta = 0) {
    return "Content-Length: " + QByteArray::number(body.size() + delta) + "\r\n";
}

QByteArray chunked(const QByteArray& body) {
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
const QByteArray kChunkedHead = kOk + "Transfer-Encoding: chunked\r\n\r\n";

HttpResponse redirect(const QByteArray& location) {
    return raw("HTTP/1.1 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// "/hop/7/register/" → 7, and the target without its hop.
int hopOf(const HttpRequest& request, QByteArray* target = nullptr) {
    if (!request.target.startsWith("/hop/")) {
        if (target) {
            *target = request.target;
        }
        return 0;
    }
    const qsizetype end = request.target.indexOf('/', 5);
    if (target) {
        *target = request.target.mid(end);
    }
    return request.target.mid(5, end - 5).toInt();
}

// A chain of redirects, one hop each, to the honest answer after the last.
HttpResponse chain(const HttpRequest& request, const QByteArray& body, int hops) {
    QByteArray target;
    const int hop = hopOf(request, &target);
    return hop == hops ? HttpResponse{200, body} : redirect("/hop/" + QByteArray::number(hop + 1) + target);
}

// The same, for each caller's first request alone: a chain that is followed costs a handshake a hop.
HttpResponse firstChain(const HttpRequest& request, const QByteArray& body, int hops) {
    QByteArray target;
    hopOf(request, &target);
    const bool later = target.startsWith("/register/search-result/") || target.startsWith("/site/");
    return later ? HttpResponse{200, body} : chain(request, body, hops);
}

// What each caller shows: the error text its caller puts after its own words, or (empty) success.
struct Row {
    const char* name;
    Form form;
    QString error; // "%cap" stands for the caller's body cap; empty: the whole answer, found
    std::optional<QString> lookup = std::nullopt; // overrides for answers that are HTTP, but useless
    std::optional<QString> models = std::nullopt;
    std::optional<QString> plan = std::nullopt;
    std::optional<QString> page = std::nullopt; // the lookup when only its address page is hostile
    bool overHttpsOnly = false;
};

QString capText(qint64 bytes) {
    return QString::number(bytes >> 20) + QStringLiteral(" МБ");
}

class HttpProtocolTest : public TempDataDirTest {
protected:
    static void SetUpTestSuite() { s_certs = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certs.reset(); }

    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_FALSE(s_certs->ca.isEmpty()) << "openssl made no test certificates";
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, filePath(QStringLiteral("config")));
        m_memory = resetPeakMemory();
    }

    // The honest answer of the lookup's register and site, or of the model server, to a request.
    static QByteArray honestBody(const QByteArray& target) {
        if (target == "/register/") {
            return kToken;
        }
        if (target.startsWith("/register/search-result/")) {
            return kRows;
        }
        if (target.startsWith("/site/")) {
            return kPage;
        }
        return target.endsWith("/api/tags") ? kTags : kChat;
    }

    static HttpResponse honest(const HttpRequest& request) {
        QByteArray target;
        hopOf(request, &target);
        return {200, honestBody(target)};
    }

    // Starts the peer that answers in `form` the requests `hostile` picks, and the honest ones
    // elsewhere; false when a peer did not start.
    bool startPeers(bool tls, const Form& form, std::function<bool(const QByteArray&)> hostile) {
        m_hostile = std::make_unique<HttpPeer>();
        m_samePort = std::make_unique<HttpPeer>();
        m_plain = std::make_unique<HttpPeer>();
        const auto handler = [this, form, hostile](const HttpRequest& request) {
            QByteArray target;
            hopOf(request, &target);
            return hostile(target) ? form(request, honestBody(target), m_elsewhere) : honest(request);
        };
        const bool started =
            tls ? m_hostile->start(s_certs->localhostCert, s_certs->localhostKey, handler) &&
                      m_samePort->start(s_certs->localhostCert, s_certs->localhostKey, honest)
                : m_hostile->start(handler) && m_samePort->start(honest);
        if (!started || !m_plain->start(honest)) {
            return false;
        }
        m_elsewhere = {m_samePort->url(QString()), m_plain->url(QString())};
        return true;
    }

    template <typename Run> QString measured(Run run, qint64 cap, int deadlineMs) {
        const qint64 rssBefore = statusKb("VmRSS");
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const QString outcome = run(lateLimit(deadlineMs) + 30000);
        m_elapsedMs = timer.elapsed();
        EXPECT_LE(m_elapsedMs, lateLimit(deadlineMs)) << "past the deadline";
        // The body itself, one copy its caller may make while reading it, and a whole cap more for
        // what the process around them allocates (the peer's queues, threads, the allocator's
        // arenas): an answer held past its cap grows by far more than that at loopback speed.
        if (m_memory) {
            const qint64 grown = (statusKb("VmHWM") - rssBefore) * 1024;
            EXPECT_LT(grown, 3 * cap) << "held " << double(grown) / double(cap) << " times the cap";
        }
        return outcome;
    }

    // The peer's address with the host the client is to name.
    QUrl named(const QString& path) const {
        QUrl url = m_hostile->url(path);
        url.setHost(m_host);
        return url;
    }

    // With the address page alone hostile, the register's honest steps come first under the same
    // deadline: a run whose honest steps did not meet a short one never asked for the page and tells
    // nothing of it, so it is run again with twice the deadline.
    QString lookup(bool tls, const Form& form, bool onlyThePage) {
        for (int deadlineMs = m_deadlineMs;; deadlineMs = std::min(2 * deadlineMs, kDeadlineMs)) {
            const QString outcome = lookupOnce(tls, form, onlyThePage, deadlineMs);
            if (!onlyThePage || deadlineMs <= 0 || deadlineMs >= kDeadlineMs || !m_hostile || pageAsked()) {
                return outcome;
            }
        }
    }

    bool pageAsked() const {
        return std::any_of(m_hostile->requests.cbegin(), m_hostile->requests.cend(),
                           [](const HttpRequest& r) {
                               QByteArray target;
                               hopOf(r, &target);
                               return target.startsWith("/site/");
                           });
    }

    QString lookupOnce(bool tls, const Form& form, bool onlyThePage, int deadlineMs) {
        if (!startPeers(tls, form, [onlyThePage](const QByteArray& target) {
                return !onlyThePage || target.startsWith("/site/");
            })) {
            return QStringLiteral("the peers did not start");
        }
        InnLookup::Options options;
        options.registerBase = named(QStringLiteral("register/"));
        options.siteBase = named(QStringLiteral("site/"));
        options.pollPauseMs = 5;
        if (deadlineMs > 0) {
            options.requestTimeoutMs = deadlineMs;
        }
        options.extraCaCertificates = s_certs->ca;
        return measured(
            [&](int waitMs) {
                std::optional<InnLookup::Outcome> outcome;
                QObject context;
                InnLookup::lookup(
                    QStringLiteral("7701234567"), &context, [&](const InnLookup::Outcome& o) { outcome = o; },
                    options);
                if (!QTest::qWaitFor([&] { return outcome.has_value(); }, waitMs)) {
                    return QStringLiteral("the lookup never ended");
                }
                if (!outcome->ok()) {
                    return outcome->error().message;
                }
                const InnLookup::Found& found = outcome->value();
                return QStringLiteral("найдено: ") + found.name + QStringLiteral(", ") +
                       found.address.value_or(QStringLiteral("без адреса"));
            },
            kLookupCap, options.requestTimeoutMs);
    }

    Ollama::Limits limits() const {
        Ollama::Limits l;
        if (m_deadlineMs > 0) {
            l.modelsDeadlineMs = m_deadlineMs;
            l.chatDeadlineMs = m_deadlineMs;
        }
        l.chatMaxBytes = kChatCap;
        return l;
    }

    bool startModelServer(const Form& form) {
        if (!startPeers(false, form, [](const QByteArray&) { return true; })) {
            return false;
        }
        UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"), named(QString()).toString().chopped(1));
        return true;
    }

    QString models(const Form& form) {
        if (!startModelServer(form)) {
            return QStringLiteral("the peers did not start");
        }
        return measured(
            [&](int waitMs) {
                std::optional<Result<QStringList, AIError>> result;
                QObject context;
                Ollama::models(
                    &context, [&](Result<QStringList, AIError> r) { result.emplace(std::move(r)); },
                    limits());
                if (!QTest::qWaitFor([&] { return result.has_value(); }, waitMs)) {
                    return QStringLiteral("the list never ended");
                }
                return result->ok() ? QStringLiteral("модели: ") + result->value().join(QStringLiteral(", "))
                                    : result->error().message();
            },
            kModelsCap, limits().modelsDeadlineMs);
    }

    QString plan(const Form& form) {
        if (!startModelServer(form)) {
            return QStringLiteral("the peers did not start");
        }
        return measured(
            [&](int waitMs) {
                std::optional<Result<Ollama::AIPlan, AIError>> result;
                QObject context;
                Ollama::plan(
                    {}, QStringLiteral("счёт"), Ollama::defaultModel, &context,
                    [&](Result<Ollama::AIPlan, AIError> r) { result.emplace(std::move(r)); }, limits());
                if (!QTest::qWaitFor([&] { return result.has_value(); }, waitMs)) {
                    return QStringLiteral("the plan never ended");
                }
                return result->ok() ? QStringLiteral("план: ") +
                                          result->value().items->first().name.value_or(QString())
                                    : result->error().message();
            },
            kChatCap, limits().chatDeadlineMs);
    }

    static QString withCap(const QString& error, qint64 cap) {
        return QString(error).replace(QStringLiteral("%cap"), capText(cap));
    }

    void runTable(const QList<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            for (const bool tls : {true, false}) {
                if (row.overHttpsOnly && !tls) {
                    continue;
                }
                SCOPED_TRACE(tls ? "the lookup over HTTPS" : "the lookup over HTTP");
                const QString whole =
                    row.error.isEmpty() ? kFoundWhole
                                        : QStringLiteral("ФНС недоступна: ") + withCap(row.error, kLookupCap);
                EXPECT_EQ(lookup(tls, row.form, false), row.lookup.value_or(whole));
                // The address is extra: a page that fails gives none, never a part of one.
                EXPECT_EQ(lookup(tls, row.form, true),
                          row.page.value_or(row.error.isEmpty() ? kFoundWhole : kFoundWithoutAddress))
                    << "the address page alone";
            }
            if (row.overHttpsOnly) {
                continue;
            }
            EXPECT_EQ(models(row.form),
                      row.models.value_or(row.error.isEmpty() ? kModels
                                                              : QStringLiteral("Ошибка связи с Ollama: ") +
                                                                    withCap(row.error, kModelsCap)))
                << "the model list";
            EXPECT_EQ(plan(row.form),
                      row.plan.value_or(row.error.isEmpty() ? kPlan
                                                            : QStringLiteral("Ошибка связи с Ollama: ") +
                                                                  withCap(row.error, kChatCap)))
                << "the plan";
        }
    }

    static std::unique_ptr<TestCertificates> s_certs;
    std::unique_ptr<HttpPeer> m_hostile;
    std::unique_ptr<HttpPeer> m_samePort;
    std::unique_ptr<HttpPeer> m_plain;
    Elsewhere m_elsewhere;
    bool m_memory = false;
    int m_deadlineMs = kDeadlineMs; // the client's; 0: each caller's own
    QString m_host = QStringLiteral("127.0.0.1");
    qint64 m_elapsedMs = 0; // of the last call
};

std::unique_ptr<TestCertificates> HttpProtocolTest::s_certs;

const QString kCut = QStringLiteral("ответ сервера оборван — получен не целиком");
const QString kNotHttp = QStringLiteral("ответ сервера не по протоколу HTTP");

TEST_F(HttpProtocolTest, BodiesAreWholeOrAnError) {
    runTable({
        {"an honest answer",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + length(body) + "\r\n" + body);
         },
         {}},
        {"body cut before its length",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + length(body, 10) + "\r\n" + body);
         },
         kCut},
        {"chunked without the last chunk",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + chunked(body));
         },
         kCut},
        {"chunked, whole",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + chunked(body.left(5)) + chunked(body.mid(5)) + "0\r\n\r\n");
         },
         {}},
        {"a chunk size that is not hex",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + "zz\r\n" + body + "\r\n0\r\n\r\n");
         },
         kNotHttp},
        {"a chunk size past 64 bits",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + "fffffffffffffffffffff\r\n" + body + "\r\n0\r\n\r\n");
         },
         kNotHttp},
        {"a negative chunk size",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + "-5\r\n" + body + "\r\n0\r\n\r\n");
         },
         kNotHttp},
        {"two equal lengths",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + length(body) + length(body) + "\r\n" + body);
         },
         {}},
        {"two different lengths",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + length(body, -4) + length(body) + "\r\n" + body);
         },
         kNotHttp},
        {"a length that is not a number",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + "Content-Length: 12abc\r\n\r\n" + body);
         },
         kNotHttp},
        {"a negative length",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + "Content-Length: -1\r\n\r\n" + body);
         },
         kNotHttp},
        {"a length beside chunks",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + length(body) + "Transfer-Encoding: chunked\r\n\r\n" + chunked(body) +
                        "0\r\n\r\n");
         },
         kNotHttp},
        {"a folded header line",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + "X-Folded: one\r\n two\r\n" + length(body) + "\r\n" + body);
         },
         kNotHttp},
        {"interim answers before the answer",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" +
                        kOk + length(body) + "\r\n" + body);
         },
         {}},
        {"204 with a body",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw("HTTP/1.1 204 No Content\r\nConnection: close\r\n" + length(body) + "\r\n" + body);
         },
         {},
         QStringLiteral("ФНС недоступна (поиск не создан)"),
         QStringLiteral("модели: "),
         QString(),
         kFoundWithoutAddress},
        {"304 with a body",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n" + length(body) + "\r\n" + body);
         },
         {},
         QStringLiteral("ФНС недоступна (поиск не создан)"),
         QStringLiteral("модели: "),
         QString(),
         kFoundWithoutAddress},
        {"closed mid-header",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             return raw(kOk + "Content-Type: appl");
         },
         kCut},
        {"closed mid-chunk",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kChunkedHead + "100\r\n" + body);
         },
         kCut},
        {"closed without an answer (over HTTPS: after the handshake)",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             return HttpResponse{200, {}, true};
         },
         kCut},
        {"not HTTP at all",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw("SSH-2.0-OpenSSH_9.2\r\n" + body);
         },
         kNotHttp},
        {"a header line folded with a tab",
         answer([](auto& body) { return kOk + "X-Folded: one\r\n\ttwo\r\n" + length(body) + "\r\n" + body; }),
         kNotHttp},
        {"chunked with trailer fields",
         answer([](auto& body) {
             return kChunkedHead + chunked(body) + "0\r\nX-Trailer: 1\r\nX-Sum: 2\r\n\r\n";
         }),
         {}},
        {"an empty chunked body with a trailer field",
         answer([](auto&) { return kChunkedHead + "0\r\nX-Trailer: 1\r\n\r\n"; }),
         {},
         QStringLiteral("ФНС недоступна (поиск не создан)"),
         QStringLiteral("модели: "),
         QStringLiteral("Ответ Ollama не читается: ошибка JSON в позиции 0: документ пуст"),
         kFoundWithoutAddress},
        {"reset mid-body",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             HttpResponse r = raw(kOk + length(body) + "\r\n" + body.left(3));
             r.reset = true;
             return r;
         },
         kCut},
        {"a switch of protocols nobody asked for",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r =
                 raw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n");
             r.keepOpen = true;
             return r;
         },
         kNotHttp},
        {"a chunk extension without end",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r = raw(kChunkedHead + "5;ext=");
             r.endlessPiece = "x";
             return r;
         },
         kNotHttp},
    });
}

TEST_F(HttpProtocolTest, HeadsAndBodiesStopAtTheirCaps) {
    runTable({
        {"a status line of 10 MB and more",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r = raw("HTTP/1.1 200 ");
             r.endlessPiece = "x";
             return r;
         },
         QStringLiteral("строка заголовка ответа сервера больше 100 КБ — чтение прервано")},
        {"header lines without end",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r;
             r.endlessPiece = "X-Filler: 0123456789abcdef\r\n";
             return r;
         },
         QStringLiteral("в ответе сервера больше 1000 заголовков — чтение прервано")},
        {"one header line without end",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r;
             r.endlessPiece = "0123456789abcdef";
             return r;
         },
         QStringLiteral("строка заголовка ответа сервера больше 100 КБ — чтение прервано")},
        {"a head over 256 kB in 300 lines",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return raw(kOk + ("X-Filler: " + QByteArray(1000, 'x') + "\r\n").repeated(300) + length(body) +
                        "\r\n" + body);
         },
         QStringLiteral("заголовки ответа сервера больше 256 КБ — чтение прервано")},
        {"10 000 Set-Cookie lines",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             QByteArray cookies;
             for (int i = 0; i < 10000; ++i) {
                 cookies += "Set-Cookie: c" + QByteArray::number(i) + "=v; Path=/\r\n";
             }
             return raw(kOk + cookies + length(body) + "\r\n" + body);
         },
         QStringLiteral("в ответе сервера больше 1000 заголовков — чтение прервано")},
        {"a body without end",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return HttpResponse{200, body, false, true};
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a body of exactly the cap",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             HttpResponse r{200, body, false, true};
             r.declaredLength = capOf(request);
             return r;
         },
         {}},
        {"a body a byte over the cap",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             HttpResponse r{200, body, false, true};
             r.declaredLength = capOf(request) + 1;
             return r;
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a terabyte declared",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             HttpResponse r{200, body, false, true};
             r.declaredLength = qint64(1) << 40;
             return r;
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"chunks without end",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r = raw(kChunkedHead);
             r.endlessPiece = chunked(QByteArray(4096, ' '));
             return r;
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a huge chunk without end",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r = raw(kChunkedHead + "7fffffffffffffff\r\n");
             r.endlessPiece = QByteArray(4096, ' ');
             return r;
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
    });
}

// An answer whose head, every line with its line end and the blank line after them, is `bytes` long,
// in lines no longer than libcurl takes.
QByteArray headOf(qint64 bytes, const QByteArray& body) {
    const QByteArray start = kOk + length(body);
    QByteArray fillers;
    qint64 left = bytes - start.size() - 2;
    while (left > 0) {
        const qint64 line = std::min<qint64>(left, 50 * 1024);
        fillers += "X-Filler: " + QByteArray(line - 12, 'x') + "\r\n";
        left -= line;
    }
    return start + fillers + "\r\n";
}

// One header line of `bytes` with its line end.
QByteArray lineOf(qint64 bytes, const QByteArray& body) {
    return kOk + "X-Long: " + QByteArray(bytes - 10, 'x') + "\r\n" + length(body) + "\r\n";
}

// The caps on a head and on one of its lines, at their edges.
TEST_F(HttpProtocolTest, AHeadOfExactlyItsCapIsTakenAndOneByteMoreIsNot) {
    const QString tooLarge = QStringLiteral("заголовки ответа сервера больше 256 КБ — чтение прервано");
    const QString lineTooLong =
        QStringLiteral("строка заголовка ответа сервера больше 100 КБ — чтение прервано");
    runTable({
        {"a head of exactly the cap",
         answer([](const QByteArray& body) { return headOf(Http::kMaxHeadBytes, body) + body; }),
         {}},
        {"a head a byte over the cap",
         answer([](const QByteArray& body) { return headOf(Http::kMaxHeadBytes + 1, body) + body; }),
         tooLarge},
        {"a header line of exactly libcurl's cap",
         answer([](const QByteArray& body) { return lineOf(Http::kMaxHeadLineBytes - 1, body) + body; }),
         {}},
        {"a header line a byte over libcurl's cap",
         answer([](const QByteArray& body) { return lineOf(Http::kMaxHeadLineBytes, body) + body; }),
         lineTooLong},
    });
}

// A redirect of this status whose chunked body does not end: libcurl drops it, and only the body
// cap ends it (a declared length past the cap is refused by libcurl itself).
Form endlessRedirect(const QByteArray& statusLine) {
    return [statusLine](const HttpRequest& request, const QByteArray&, const Elsewhere&) {
        QByteArray target;
        hopOf(request, &target);
        HttpResponse r = raw("HTTP/1.1 " + statusLine + "\r\nLocation: /hop/1" + target +
                             "\r\nTransfer-Encoding: chunked\r\n\r\n");
        r.endlessPiece = chunked(QByteArray(4096, 'm'));
        return r;
    };
}

TEST_F(HttpProtocolTest, RedirectsAreFollowedWithinBounds) {
    runTable({
        {"to another port",
         [](const HttpRequest& request, const QByteArray&, const Elsewhere& elsewhere) {
             return redirect(
                 elsewhere.samePort.resolved(QUrl(QString::fromLatin1(request.target))).toEncoded());
         },
         {}},
        {"a loop",
         [](const HttpRequest& request, const QByteArray&, const Elsewhere&) {
             return redirect(request.target);
         },
         QStringLiteral("сервер перенаправил запрос больше 10 раз")},
        {"50 in a row",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             return chain(request, body, 50);
         },
         QStringLiteral("сервер перенаправил запрос больше 10 раз")},
        {"a chain of 10",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             return firstChain(request, body, 10);
         },
         {}},
        {"a chain of 11",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             return firstChain(request, body, 11);
         },
         QStringLiteral("сервер перенаправил запрос больше 10 раз"), std::nullopt, std::nullopt, std::nullopt,
         kFoundWhole},
        {"600 header lines on a redirect and 600 on the answer",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             const QByteArray filler = QByteArray("X-Filler: 0123456789\r\n").repeated(600);
             QByteArray target;
             return hopOf(request, &target) == 0
                        ? raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target + "\r\n" + filler +
                              "Content-Length: 0\r\nConnection: close\r\n\r\n")
                        : raw(kOk + filler + length(body) + "\r\n" + body);
         },
         QStringLiteral("в ответе сервера больше 1000 заголовков — чтение прервано")},
        {"a chunked redirect, then an answer with a length",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             QByteArray target;
             return hopOf(request, &target) == 0
                        ? raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target +
                              "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                              chunked("moved") + "0\r\n\r\n")
                        : raw(kOk + length(body) + "\r\n" + body);
         },
         {}},
        {"a redirect with a 2 MB body, on the same connection as the answer",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             QByteArray target;
             if (hopOf(request, &target) != 0) {
                 return raw(kOk + length(body) + "\r\n" + body);
             }
             const QByteArray moved(2 << 20, 'm');
             HttpResponse r = raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target + "\r\n" + length(moved) +
                                  "\r\n" + moved);
             r.keepOpen = true;
             return r;
         },
         {}},
        {"a chunked redirect with a 2 MB body, on the same connection as the answer",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             QByteArray target;
             if (hopOf(request, &target) != 0) {
                 return raw(kOk + length(body) + "\r\n" + body);
             }
             HttpResponse r = raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target +
                                  "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                  chunked(QByteArray(64 << 10, 'm')).repeated(32) + "0\r\n\r\n");
             r.keepOpen = true;
             return r;
         },
         {}},
        {"a redirect whose body does not end",
         [](const HttpRequest& request, const QByteArray&, const Elsewhere&) {
             QByteArray target;
             hopOf(request, &target);
             HttpResponse r = raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target +
                                  "\r\nContent-Length: 1099511627776\r\n\r\n");
             r.endlessPiece = "m";
             return r;
         },
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a 302 redirect whose chunked body does not end", endlessRedirect("302 Found"),
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a 301 redirect whose body does not end", endlessRedirect("301 Moved Permanently"),
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a 303 redirect whose body does not end", endlessRedirect("303 See Other"),
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a 307 redirect whose body does not end", endlessRedirect("307 Temporary Redirect"),
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a 308 redirect whose body does not end", endlessRedirect("308 Permanent Redirect"),
         QStringLiteral("ответ сервера больше %cap — чтение прервано")},
        {"a redirect with a body, then on the same connection an answer of exactly the cap",
         [](const HttpRequest& request, const QByteArray& body, const Elsewhere&) {
             QByteArray target;
             if (hopOf(request, &target) != 0) {
                 HttpResponse r{200, body, false, true};
                 r.declaredLength = capOf(request);
                 return r;
             }
             const QByteArray moved(64 << 10, 'm'); // the peer's own queues stay small beside the cap
             HttpResponse r = raw("HTTP/1.1 302 Found\r\nLocation: /hop/1" + target + "\r\n" + length(moved) +
                                  "\r\n" + moved);
             r.keepOpen = true;
             return r;
         },
         {}},
        {"from HTTPS to HTTP",
         [](const HttpRequest& request, const QByteArray&, const Elsewhere& elsewhere) {
             return redirect(elsewhere.plain.resolved(QUrl(QString::fromLatin1(request.target))).toEncoded());
         },
         QStringLiteral("сервер перенаправил запрос на незащищённый адрес"), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, true},
    });
}

HttpResponse headThenSilence(const HttpRequest&, const QByteArray&, const Elsewhere&) {
    HttpResponse r = raw(kOk + "Content-Length: 10\r\n\r\n");
    r.keepOpen = true;
    return r;
}

// The client's deadline is short here: the subject is how a transfer ends, not when.
TEST_F(HttpProtocolTest, SlowServersEndAtTheDeadline) {
    m_deadlineMs = kShortDeadlineMs;
    const QString late = QStringLiteral("сервер не ответил за %1 с")
                             .arg(QString::number(kShortDeadlineMs / 1000.0).replace(u'.', u','));
    runTable({
        {"a head a byte at a time",
         [](const HttpRequest&, const QByteArray&, const Elsewhere&) {
             HttpResponse r = raw(kOk);
             r.body = QByteArray("X-Slow: 1\r\n").repeated(1000);
             r.dripMs = 50;
             return r;
         },
         late},
        {"a body a byte at a time",
         [](const HttpRequest&, const QByteArray& body, const Elsewhere&) {
             return HttpResponse{200, body, false, false, 50};
         },
         late},
        {"a head and then silence", headThenSilence, late},
    });
}

// Each caller once with its own deadline, met to the second.
TEST_F(HttpProtocolTest, TheLookupEndsAtItsOwnDeadline) {
    m_deadlineMs = 0;
    EXPECT_EQ(lookup(true, headThenSilence, false),
              QStringLiteral("ФНС недоступна: сервер не ответил за 60 с"));
    EXPECT_GE(m_elapsedMs, 60'000 - 50);
}

TEST_F(HttpProtocolTest, TheModelListEndsAtItsOwnDeadline) {
    m_deadlineMs = 0;
    EXPECT_EQ(models(headThenSilence), QStringLiteral("Ошибка связи с Ollama: сервер не ответил за 10 с"));
    EXPECT_GE(m_elapsedMs, 10'000 - 50);
}

TEST_F(HttpProtocolTest, ThePlanEndsAtItsOwnDeadline) {
    m_deadlineMs = 0;
    EXPECT_EQ(plan(headThenSilence), QStringLiteral("Ошибка связи с Ollama: сервер не ответил за 180 с"));
    EXPECT_GE(m_elapsedMs, 180'000 - 50);
}

// Certificates the lookup refuses, naming why, before it sends anything.
TEST_F(HttpProtocolTest, RefusedCertificatesAreNamed) {
    TestCertificates other;
    ASSERT_FALSE(other.ca.isEmpty());
    struct Case {
        const char* name;
        QString cert;
        QString key;
        QString reason;
    };
    const QList<Case> cases{
        {"another name", s_certs->otherCert, s_certs->otherKey,
         QStringLiteral("он выдан для другого имени сервера")},
        {"expired", s_certs->expiredCert, s_certs->expiredKey, QStringLiteral("срок его действия истёк")},
        {"self-signed", s_certs->selfSignedCert, s_certs->selfSignedKey,
         QStringLiteral("он самоподписанный")},
        {"another authority", other.localhostCert, other.localhostKey,
         QStringLiteral("он выдан неизвестным центром сертификации")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer;
        ASSERT_TRUE(peer.start(c.cert, c.key, honest));
        InnLookup::Options options;
        options.registerBase = peer.url(QStringLiteral("register/"));
        options.siteBase = peer.url(QStringLiteral("site/"));
        options.extraCaCertificates = s_certs->ca;
        std::optional<InnLookup::Outcome> outcome;
        QObject context;
        InnLookup::lookup(
            QStringLiteral("7701234567"), &context, [&](const InnLookup::Outcome& o) { outcome = o; },
            options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->error().message,
                  QStringLiteral("ФНС недоступна: сертификат сервера не принят: ") + c.reason);
        EXPECT_TRUE(peer.requests.isEmpty()) << "nothing was sent over an unverified connection";
    }
}

// A loopback port nothing listens on.
quint16 deadPort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

const Form kHonest = answer([](auto& body) { return kOk + length(body) + "\r\n" + body; });

// This machine's servers are reached directly, whatever proxy the environment names.
TEST_F(HttpProtocolTest, LoopbackIsNeverProxied) {
    HttpPeer proxy;
    ASSERT_TRUE(proxy.start([](const HttpRequest&) { return raw(kOk + length(kTags) + "\r\n" + kTags); }));
    const QByteArray hostile = proxy.url(QString()).toEncoded();
    const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(deadPort());
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> environment;
    };
    const QList<Case> cases{
        {"a hostile proxy for each scheme", {{"http_proxy", hostile}, {"https_proxy", hostile}}},
        {"a hostile proxy for all, beside the user's own list",
         {{"ALL_PROXY", hostile}, {"no_proxy", "example.test"}}},
        {"a dead proxy for all", {{"all_proxy", dead}, {"HTTPS_PROXY", dead}}},
        {"a proxy address that is no address, beside the user's own list",
         {{"ALL_PROXY", "http://a b:1"}, {"no_proxy", "example.test"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment(c.environment);
        for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
            SCOPED_TRACE(host.toStdString());
            m_host = host;
            runTable({{"an honest answer", kHonest, {}}});
        }
    }
    EXPECT_TRUE(proxy.requests.isEmpty()) << "the proxy saw what was sent to this machine";
}

// Another machine's server behind the environment's proxy: what the proxy did is named as its own.
TEST_F(HttpProtocolTest, ProxyFailuresNameTheProxy) {
    const auto startProxy = [](HttpPeer& peer, const QByteArray& bytes) {
        return peer.start([bytes](const HttpRequest&) { return raw(bytes); });
    };
    HttpPeer login;
    HttpPeer forbidden;
    HttpPeer broken;
    ASSERT_TRUE(startProxy(login, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                                  "realm=\"office\"\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(startProxy(forbidden, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(startProxy(broken, "SSH-2.0-OpenSSH_9.2\r\n"));
    const QByteArray dead = "127.0.0.1:" + QByteArray::number(deadPort());
    // With a login, which no text may show.
    const auto at = [](const HttpPeer& peer) {
        return "http://clerk:secret@127.0.0.1:" + QByteArray::number(peer.serverPort());
    };
    const auto named = [](const QByteArray& proxy) {
        return QString::fromLatin1(proxy.mid(proxy.indexOf('@') + 1));
    };
    struct Case {
        const char* name;
        QByteArray proxy;
        QByteArray noProxy;
        QString error;
        bool overHttpsOnly = false;
    };
    const QList<Case> cases{
        {"a dead proxy",
         "http://" + dead,
         {},
         QStringLiteral("прокси %1 не принимает соединения").arg(named(dead))},
        {"a dead proxy named without a scheme",
         dead,
         {},
         QStringLiteral("прокси %1 не принимает соединения").arg(named(dead))},
        {"an unknown proxy",
         "http://proxy.invalid:3128",
         {},
         QStringLiteral("прокси proxy.invalid не найден")},
        {"a proxy that asks for a login",
         at(login),
         {},
         QStringLiteral("прокси %1 требует входа").arg(named(at(login)))},
        {"a proxy that refuses",
         at(forbidden),
         {},
         QStringLiteral("прокси %1 отказал (код 403)").arg(named(at(forbidden))),
         true},
        {"a proxy that is not HTTP",
         at(broken),
         {},
         QStringLiteral("ответ прокси %1 не по протоколу HTTP").arg(named(at(broken))),
         true},
        {"a SOCKS proxy whose name does not resolve",
         "socks5h://proxy.nowhere.invalid:1080",
         {},
         QStringLiteral("прокси proxy.nowhere.invalid не найден")},
        {"a name on the user's own list goes direct", dead, ".test",
         QStringLiteral("сервер register.test не найден")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool tls : {true, false}) {
            if (c.overHttpsOnly && !tls) {
                continue;
            }
            SCOPED_TRACE(tls ? "the lookup over HTTPS" : "the lookup over HTTP");
            QList<std::pair<QByteArray, QByteArray>> variables{{tls ? "https_proxy" : "http_proxy", c.proxy}};
            if (!c.noProxy.isEmpty()) {
                variables.append({"no_proxy", c.noProxy});
            }
            const ScopedEnvironment environment(variables);
            InnLookup::Options options;
            const QString base =
                tls ? QStringLiteral("https://register.test:9/") : QStringLiteral("http://register.test:9/");
            options.registerBase = QUrl(base + QStringLiteral("register/"));
            options.siteBase = QUrl(base + QStringLiteral("site/"));
            options.requestTimeoutMs = kDeadlineMs;
            std::optional<InnLookup::Outcome> outcome;
            QObject context;
            InnLookup::lookup(
                QStringLiteral("7701234567"), &context, [&](const InnLookup::Outcome& o) { outcome = o; },
                options);
            ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, lateLimit(kDeadlineMs) + 30000));
            ASSERT_FALSE(outcome->ok());
            EXPECT_EQ(outcome->error().message, QStringLiteral("ФНС недоступна: ") + c.error);
        }
    }
}

// The worker threads of the machine's one processor, as a pool sized by processors would have.
class OneProcessor {
public:
    OneProcessor() {
        sched_getaffinity(0, sizeof m_all, &m_all);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof m_all, &m_all); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_all{};
    bool m_pinned = false;
};

TEST_F(HttpProtocolTest, AWaitingRequestHoldsUpNoOther) {
    const OneProcessor oneProcessor;
    ASSERT_TRUE(oneProcessor.pinned());
    ASSERT_EQ(QThread::idealThreadCount(), 1);
    // Made on the one processor, as an application started there makes its own.
    const Http::Service service;
    HttpPeer silent;
    HttpPeer prompt;
    ASSERT_TRUE(silent.start([](const HttpRequest&) {
        HttpResponse r;
        r.held = true;
        return r;
    }));
    ASSERT_TRUE(prompt.start(honest));
    QObject context;
    std::optional<Http::Outcome> waiting;
    Http::Request slow;
    slow.url = silent.url(QStringLiteral("api/chat"));
    Http::send(slow, &context, [&](const Http::Outcome& o) { waiting = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.requests.isEmpty(); }, 30000));
    std::optional<Http::Outcome> answered;
    Http::Request quick;
    quick.url = prompt.url(QStringLiteral("api/tags"));
    Http::send(quick, &context, [&](const Http::Outcome& o) { answered = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered || waiting; }, 30000));
    ASSERT_TRUE(answered.has_value()) << "the prompt request waited for the silent one";
    ASSERT_TRUE(answered->ok()) << answered->error().message.toStdString();
    EXPECT_EQ(answered->value().body, kTags);
    EXPECT_FALSE(waiting.has_value());
}

// A caller that goes ends its transfer: the server sees the connection closed long before the deadline.
TEST_F(HttpProtocolTest, ACallerThatGoesEndsItsTransfer) {
    HttpPeer silent;
    ASSERT_TRUE(silent.start([](const HttpRequest&) {
        HttpResponse r;
        r.held = true;
        return r;
    }));
    bool called = false;
    {
        QObject context;
        Http::Request request;
        request.url = silent.url(QStringLiteral("api/chat"));
        request.deadlineMs = 600'000;
        Http::send(request, &context, [&](const Http::Outcome&) { called = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.requests.isEmpty(); }, 30000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.abandoned() == 1; }, 30000)) << "the transfer ran on";
    EXPECT_FALSE(called);
}

// A server that refuses is named with the port the address implies.
TEST_F(HttpProtocolTest, ARefusedServerIsNamedWithItsPort) {
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("http://127.0.0.1/"), QStringLiteral("сервер 127.0.0.1:80 не принимает соединения")},
        {QStringLiteral("https://127.0.0.1/"),
         QStringLiteral("сервер 127.0.0.1:443 не принимает соединения")},
    };
    for (const auto& [url, error] : cases) {
        SCOPED_TRACE(url.toStdString());
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost,
                          quint16(QUrl(url).port(url.startsWith(u"https") ? 443 : 80)))) {
            continue; // a server of the machine's own holds the port
        }
        probe.close();
        std::optional<Http::Outcome> outcome;
        QObject context;
        Http::Request request;
        request.url = QUrl(url);
        Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->error().message, error);
    }
}

} // namespace

namespace {

// The assistant tells a proxy it cannot reach as a failure to connect, as it tells a server it
// cannot reach, naming the proxy.
TEST_F(HttpProtocolTest, TheAssistantTellsAnUnreachableProxyAsAFailureToConnect) {
    const RefusingPort dead;
    ProxyPeer silent;
    ASSERT_TRUE(silent.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Silent));
    struct Case {
        const char* name;
        QByteArray proxy;
        QString error;
        int deadlineMs = kDeadlineMs;
    };
    const QList<Case> cases{
        {"a SOCKS proxy whose name does not resolve", "socks5h://proxy.nowhere.invalid:1080",
         QStringLiteral("Не удалось подключиться к Ollama: прокси proxy.nowhere.invalid не найден")},
        {"an https:// proxy whose TLS never ends", silent.url("https"),
         QStringLiteral("Ошибка связи с Ollama: прокси %1 не ответил за %2 с")
             .arg(silent.name(), QString::number(kShortDeadlineMs / 1000.0).replace(u'.', u',')),
         kShortDeadlineMs},
        {"a proxy whose name does not resolve", "http://proxy.invalid:3128",
         QStringLiteral("Не удалось подключиться к Ollama: прокси proxy.invalid не найден")},
        {"a proxy that refuses connections", "http://127.0.0.1:" + QByteArray::number(dead.number()),
         QStringLiteral("Не удалось подключиться к Ollama: прокси 127.0.0.1:%1 не принимает соединения")
             .arg(dead.number())},
    };
    UserDefaults::open()->setValue(QStringLiteral("aiOllamaURL"),
                                   QStringLiteral("http://ollama.invalid:11434"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment({{"http_proxy", c.proxy}});
        m_deadlineMs = c.deadlineMs;
        std::optional<Result<QStringList, AIError>> result;
        QObject context;
        Ollama::models(
            &context, [&](Result<QStringList, AIError> r) { result.emplace(std::move(r)); }, limits());
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, lateLimit(c.deadlineMs) + 30000));
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().message(), c.error);
    }
}

} // namespace
