// The way to a server, direct or through the environment's proxy: the no-proxy matcher against
// libcurl's own, and what libcurl then did (as a logging proxy on loopback saw it) beside what the
// text of a failure says, for every form of the no-proxy list and of the proxy variables.

#include "HttpPeer.h"
#include "SmtpPeers.h"
#include "ProxyPeer.h"
#include "TestSupport.h"
#include "net/Http.h"
#include "net/ProxyRoute.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <netinet/in.h>

#include <atomic>
#include <ostream>
#include <thread>

QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The port libcurl opens a socket to; none is opened, so nothing leaves the process.
curl_socket_t noteThePort(void* port, curlsocktype, curl_sockaddr* address) {
    if (address->family == AF_INET) {
        *static_cast<int*>(port) = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    } else if (address->family == AF_INET6) {
        *static_cast<int*>(port) = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    }
    return CURL_SOCKET_BAD;
}

// Whether libcurl, left to decide with this no-proxy list, goes to `host` direct: the server is
// asked for at port 1, the proxy at port 2, and names are looked up nowhere but here.
bool libcurlGoesDirect(const QString& host, const QByteArray& list) {
    CURL* easy = curl_easy_init();
    const QByteArray name = host.toUtf8();
    const QByteArray url = "http://" + (name.contains(':') ? '[' + name + ']' : name) + ":1/";
    const bool address = !QHostAddress(host).isNull();
    curl_slist* resolve =
        address ? nullptr : curl_slist_append(nullptr, QByteArray(name + ":1:127.0.0.1").constData());
    int port = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROXY, "http://127.0.0.1:2");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, list.constData());
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &noteThePort);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &port);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(resolve);
    return port == 1;
}

TEST(ProxyRoute, TheNoProxyListIsReadAsLibcurlReadsIt) {
    struct Case {
        const char* list;
        const char* host;
        bool direct;
    };
    const Case cases[] = {
        {"*", "example.invalid", true},
        {"* ", "example.invalid", false},
        {" *", "example.invalid", false},
        {"foo,*", "example.invalid", false},
        {"*,foo", "example.invalid", false},
        {"*.invalid", "example.invalid", false},
        {"foo example.invalid", "example.invalid", true},
        {"foo, example.invalid", "example.invalid", true},
        {"foo\texample.invalid", "example.invalid", true},
        {"foo,,example.invalid", "example.invalid", true},
        {"a b  c, example.invalid", "example.invalid", true},
        {"example.invalid.", "example.invalid", true},
        {"example.invalid", "example.invalid.", true},
        {".example.invalid", "example.invalid", true},
        {".invalid", "example.invalid", true},
        {"invalid", "example.invalid", true},
        {"example.invalid", "www.example.invalid", true},
        {"www.example.invalid", "example.invalid", false},
        {"ample.invalid", "example.invalid", false},
        {"EXAMPLE.INVALID", "example.invalid", true},
        {"..example.invalid", "example.invalid", false},
        {"example.invalid..", "example.invalid", false},
        {"example.invalid:8080", "example.invalid", false},
        {"", "example.invalid", false},
        {",", "example.invalid", false},
        {"  ", "example.invalid", false},
        {"127.0.0.0/8", "127.0.0.5", true},
        {"127.0.0.0/24", "127.0.0.5", true},
        {"127.0.1.0/24", "127.0.0.5", false},
        {"127.0.0.4/31", "127.0.0.5", true},
        {"127.0.0.6/31", "127.0.0.5", false},
        {"127.0.0.5/32", "127.0.0.5", true},
        {"127.0.0.5/0", "127.0.0.5", true},
        {"127.0.0.0/0", "127.0.0.5", false},
        {"0.0.0.0/0", "127.0.0.5", false},
        {"127.0.0.0/33", "127.0.0.5", false},
        {"127.0.0.0/8x", "127.0.0.5", true},
        {"127.1", "127.0.0.5", false},
        {"127.0.0.5.", "127.0.0.5", false},
        {" 127.0.0.5 ", "127.0.0.5", true},
        {"foo 127.0.0.5", "127.0.0.5", true},
        {"127.0.0.0/8", "example.invalid", false},
        {"::1", "::1", true},
        {"0:0::1", "::1", false},
        {"::/0", "::1", false},
        {"localhost", "foo.localhost", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.list + "] " + c.host);
        const QString host = QString::fromLatin1(c.host);
        EXPECT_EQ(libcurlGoesDirect(host, c.list), c.direct) << "libcurl itself";
        EXPECT_EQ(Http::listedDirect(host.toUtf8(), c.list), c.direct);
    }
}

// Whether libcurl, handed this proxy, would connect to it: names resolve to loopback here alone.
bool libcurlTakesTheProxy(const QByteArray& proxy) {
    CURL* easy = curl_easy_init();
    curl_slist* resolve = curl_slist_append(nullptr, "proxy.example:443:127.0.0.1");
    resolve = curl_slist_append(resolve, "proxy.example:1080:127.0.0.1");
    int port = 0;
    curl_easy_setopt(easy, CURLOPT_URL, "http://example.invalid:1/");
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &noteThePort);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &port);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(resolve);
    return port != 0;
}

TEST(ProxyRoute, AProxyIsNamedWithoutItsLogin) {
    struct Case {
        const char* text;
        const char* address; // empty: unreadable
        const char* name;
        const char* user;
        const char* password;
        Http::Proxy::Kind kind;
    };
    using Kind = Http::Proxy::Kind;
    const Case cases[] = {
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128", "127.0.0.1:3128", "", "", Kind::Http},
        {"127.0.0.1:3128", "http://127.0.0.1:3128", "127.0.0.1:3128", "", "", Kind::Http},
        {"proxy.example", "http://proxy.example:1080", "proxy.example:1080", "", "", Kind::Http},
        {"https://proxy.example", "https://proxy.example:443", "proxy.example:443", "", "", Kind::Https},
        {"http://127.0.0.1:3128/a/b", "http://127.0.0.1:3128", "127.0.0.1:3128", "", "", Kind::Http},
        {"http://clerk:se%40cret@127.0.0.1:9/", "http://127.0.0.1:9", "127.0.0.1:9", "clerk", "se@cret",
         Kind::Http},
        {"http://clerk@127.0.0.1:9", "http://127.0.0.1:9", "127.0.0.1:9", "clerk", "", Kind::Http},
        {"socks5h://[::1]:330", "socks5h://[::1]:330", "[::1]:330", "", "", Kind::Socks},
        {"SOCKS5://127.0.0.1", "socks5://127.0.0.1:1080", "127.0.0.1:1080", "", "", Kind::Socks},
        {"socks4a://127.0.0.1:9", "socks4a://127.0.0.1:9", "127.0.0.1:9", "", "", Kind::Socks},
        {"[::1]:330", "http://[::1]:330", "[::1]:330", "", "", Kind::Http},
        // What libcurl refuses, shown as written but for the login, on one line.
        {" http://127.0.0.1:3128 \n", "", " http://127.0.0.1:3128 ?", "", "", Kind::Http},
        {"http://127.0.0.1:3128 ", "", "http://127.0.0.1:3128 ", "", "", Kind::Http},
        {" ", "", " ", "", "", Kind::Http},
        {"\thttp://127.0.0.1:3128", "", "?http://127.0.0.1:3128", "", "", Kind::Http},
        {"http://clerk:p@ss@127.0.0.1:3128", "", "http://…@127.0.0.1:3128", "clerk", "p@ss", Kind::Http},
        {"clerk:p@ss@127.0.0.1:3128", "", "…@127.0.0.1:3128", "clerk", "p@ss", Kind::Http},
        {"ftp://127.0.0.1:21", "", "ftp://127.0.0.1:21", "", "", Kind::Http},
        {"http://a b:1", "", "http://a b:1", "", "", Kind::Http},
        {"http://127.0.0.1:99999", "", "http://127.0.0.1:99999", "", "", Kind::Http},
        {"http://[::1", "", "http://[::1", "", "", Kind::Http},
        {"http://clerk:secret@[::1]x:1", "", "http://…@[::1]x:1", "clerk", "secret", Kind::Http},
        {"http://clerk:se cret@127.0.0.1:9", "", "http://…@127.0.0.1:9", "clerk", "se cret", Kind::Http},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Http::Proxy proxy = Http::parseProxy(c.text);
        EXPECT_EQ(libcurlTakesTheProxy(c.text), *c.address != '\0') << "libcurl itself";
        EXPECT_EQ(proxy.address, QByteArray(c.address));
        EXPECT_EQ(proxy.name, QString::fromUtf8(c.name));
        EXPECT_EQ(proxy.user, QByteArray(c.user));
        EXPECT_EQ(proxy.password, QByteArray(c.password));
        EXPECT_EQ(proxy.kind, c.kind);
    }
}

class ProxyRouteTest : public TempDataDirTest {
protected:
    // What the request ended with: "ok: <body>" or the error's text.
    static QString outcomeOf(const QUrl& url) {
        std::optional<Http::Outcome> outcome;
        QObject context;
        Http::Request request;
        request.url = url;
        request.deadlineMs = 10000;
        Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 40000)) {
            return QStringLiteral("never ended");
        }
        return outcome->ok() ? QStringLiteral("ok: ") + QString::fromUtf8(outcome->value().body)
                             : outcome->error().message;
    }
};

const QString kFar = QStringLiteral("example.invalid");

// Each list with a proxy for each scheme: the far host goes where the list says, this machine's
// servers always direct; a proxy that is never reached is never named, and one that is, always.
TEST_F(ProxyRouteTest, TheRouteAndItsTextComeFromOneDecision) {
    HttpPeer local;
    ASSERT_TRUE(local.start([](const HttpRequest&) { return HttpResponse{200, "direct"}; }));
    ProxyPeer plain;  // answers plain requests itself
    ProxyPeer secure; // refuses every tunnel
    ASSERT_TRUE(plain.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Tunnel));
    ASSERT_TRUE(secure.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Refuse));
    const RefusingPort dead;
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(dead.number());
    const QString deadName = QStringLiteral("127.0.0.1:") + QString::number(dead.number());
    struct Case {
        const char* noProxy;
        bool farDirect;
    };
    const Case cases[] = {
        {nullptr, false},
        {"*", true},
        {"* ", false},
        {" *", false},
        {"foo,*", false},
        {"*,foo", false},
        {"foo example.invalid", true},
        {"foo, example.invalid", true},
        {"foo\texample.invalid", true},
        {"example.invalid.", true},
        {".example.invalid", true},
        {".invalid", true},
        {"EXAMPLE.INVALID", true},
        {"ample.invalid", false},
        {"..example.invalid", false},
        {"127.0.0.0/8", false},
        {"localhost", false},
    };
    const QString notFound = QStringLiteral("сервер example.invalid не найден");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noProxy ? std::string("no_proxy=[") + c.noProxy + "]" : std::string("no no_proxy"));
        QList<std::pair<QByteArray, QByteArray>> variables{{"http_proxy", plain.url("http")},
                                                           {"https_proxy", secure.url("http")}};
        if (c.noProxy) {
            variables.append(std::pair<QByteArray, QByteArray>("no_proxy", c.noProxy));
        }
        {
            const ScopedEnvironment environment(variables);
            plain.asked.clear();
            secure.asked.clear();
            EXPECT_EQ(outcomeOf(QUrl(QStringLiteral("http://example.invalid:9/a"))),
                      c.farDirect ? notFound : QStringLiteral("ok: via proxy."));
            EXPECT_EQ(plain.asked, c.farDirect ? QList<QByteArray>{}
                                               : QList<QByteArray>{"GET http://example.invalid:9/a"});
            EXPECT_EQ(outcomeOf(QUrl(QStringLiteral("https://example.invalid:9/a"))),
                      c.farDirect ? notFound
                                  : QStringLiteral("прокси %1 отказал (код 403)").arg(secure.name()));
            EXPECT_EQ(secure.asked,
                      c.farDirect ? QList<QByteArray>{} : QList<QByteArray>{"CONNECT example.invalid:9"});
            plain.asked.clear();
            secure.asked.clear();
            for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
                SCOPED_TRACE(host.toStdString());
                QUrl url = local.url(QStringLiteral("b"));
                url.setHost(host);
                EXPECT_EQ(outcomeOf(url), QStringLiteral("ok: direct"));
            }
            EXPECT_TRUE(plain.asked.isEmpty() && secure.asked.isEmpty())
                << "a proxy saw this machine's request";
        }
        variables[0].second = deadProxy;
        variables[1].second = deadProxy;
        const ScopedEnvironment environment(variables);
        for (const char* scheme : {"http", "https"}) {
            SCOPED_TRACE(scheme);
            EXPECT_EQ(outcomeOf(QUrl(QString::fromLatin1(scheme) + QStringLiteral("://example.invalid:9/a"))),
                      c.farDirect ? notFound
                                  : QStringLiteral("прокси %1 не принимает соединения").arg(deadName));
        }
    }
}

size_t dropBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// libcurl alone with the environment as it stands: it reads the proxy variables and the no-proxy
// list itself and follows redirects, as curl -L does. Where it went, the test's proxies log.
CURLcode libcurlItself(const QUrl& url) {
    std::atomic<bool> done = false;
    CURLcode code = CURLE_OK;
    const QByteArray address = url.toEncoded();
    std::thread worker([&] {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, address.constData());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &dropBody);
        code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 40000)) << "libcurl never ended";
    worker.join();
    return code;
}

QByteArray redirectTo(const QByteArray& location) {
    return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Each hop of a request routed as a first request to its host would be, by libcurl's reading of the
// variables and lists: redirects across the no-proxy list and out of this machine, IDN hosts in
// their ACE form, this machine's own names and addresses, blank and padded variables. Each row is
// run by the program and by libcurl alone, with logging proxies; where the program's promise is
// stronger than libcurl's (this machine is never reached through a proxy), the row says what
// libcurl does instead.
TEST_F(ProxyRouteTest, EachHopIsRoutedByItsOwnHost) {
    HttpPeer everywhere; // this machine's server, on each of its addresses
    ASSERT_TRUE(everywhere.startEverywhere([](const HttpRequest&) { return HttpResponse{200, "direct"}; }));
    const RefusingPort dead;
    const QByteArray port = QByteArray::number(everywhere.serverPort());
    const QByteArray deadPort = QByteArray::number(dead.number());
    HttpPeer local;
    ASSERT_TRUE(local.start([&](const HttpRequest& request) {
        const QMap<QByteArray, QByteArray> moves{
            {"/to-far", "http://far.invalid:9/x"},
            {"/to-far-secure", "https://far.invalid:9/x"},
            {"/to-dead", "http://127.0.0.1:" + deadPort + "/"},
            {"/to-nowhere", "http://nowhere.invalid:9/"},
        };
        HttpResponse r;
        r.raw = redirectTo(moves.value(request.target));
        return r;
    }));
    ProxyPeer plain;  // answers plain requests itself
    ProxyPeer secure; // refuses every tunnel
    ASSERT_TRUE(plain.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Tunnel));
    ASSERT_TRUE(secure.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Refuse));
    plain.plainAnswers = {
        {"GET http://far.invalid:9/moved", redirectTo("http://near.invalid:9/b")},
        {"GET http://far.invalid:9/to-secure", redirectTo("https://far2.invalid:9/y")},
        {"GET http://far.invalid:9/to-dead", redirectTo("http://127.0.0.1:" + deadPort + "/")},
        {"GET http://far.invalid:9/to-v4", redirectTo("http://127.0.0.1:" + port + "/ok")},
        {"GET http://far.invalid:9/to-v6", redirectTo("http://[::1]:" + port + "/ok")},
    };
    const QByteArray viaPlain = plain.url("http");
    const QByteArray viaSecure = secure.url("http");
    const QString refused = QStringLiteral("прокси %1 отказал (код 403)").arg(secure.name());
    const QString closed = QStringLiteral("сервер 127.0.0.1:%1 не принимает соединения").arg(dead.number());
    const QString fromHere = local.url(QString()).toString();
    using Variables = QList<std::pair<QByteArray, QByteArray>>;
    using Asked = QList<QByteArray>;
    struct Row {
        QString name;
        Variables variables;
        QString url;
        QString outcome;
        Asked asked;                                 // of the plain proxy, then the secure one
        std::optional<Asked> libcurl = std::nullopt; // none: as the program's
    };
    QList<Row> rows{
        {"a far host's redirect to a host on the list goes direct",
         {{"http_proxy", viaPlain}, {"no_proxy", "near.invalid"}},
         "http://far.invalid:9/moved",
         QStringLiteral("сервер near.invalid не найден"),
         {"GET http://far.invalid:9/moved"}},
        {"a far host's redirect to a domain on the list goes direct",
         {{"http_proxy", viaPlain}, {"no_proxy", "other.test, .invalid"}},
         "http://far.invalid:9/moved",
         QStringLiteral("сервер far.invalid не найден"),
         {}},
        {"a far host's redirect to this machine goes direct, and its failure is that hop's",
         {{"http_proxy", viaPlain}},
         "http://far.invalid:9/to-dead",
         closed,
         {"GET http://far.invalid:9/to-dead"},
         Asked{"GET http://far.invalid:9/to-dead", "GET http://127.0.0.1:" + deadPort + "/"}},
        {"a far host's redirect to 127.0.0.1 goes direct",
         {{"http_proxy", viaPlain}},
         "http://far.invalid:9/to-v4",
         QStringLiteral("ok: direct"),
         {"GET http://far.invalid:9/to-v4"},
         Asked{"GET http://far.invalid:9/to-v4", "GET http://127.0.0.1:" + port + "/ok"}},
        {"a far host's redirect to [::1] goes direct",
         {{"http_proxy", viaPlain}},
         "http://far.invalid:9/to-v6",
         QStringLiteral("ok: direct"),
         {"GET http://far.invalid:9/to-v6"},
         Asked{"GET http://far.invalid:9/to-v6", "GET http://[::1]:" + port + "/ok"}},
        {"a redirect from plain to secure takes the secure scheme's proxy",
         {{"http_proxy", viaPlain}, {"https_proxy", viaSecure}},
         "http://far.invalid:9/to-secure",
         refused,
         {"GET http://far.invalid:9/to-secure", "CONNECT far2.invalid:9"}},
        {"a redirect from plain to secure, whose variable is blank, is refused before it is sent",
         {{"http_proxy", viaPlain}, {"https_proxy", " "}},
         "http://far.invalid:9/to-secure",
         QStringLiteral("адрес прокси « » в переменной https_proxy не читается"),
         {"GET http://far.invalid:9/to-secure"}},
        {"this machine's redirect to a far host goes through the proxy",
         {{"http_proxy", viaPlain}},
         fromHere + "to-far",
         QStringLiteral("ok: via proxy."),
         {"GET http://far.invalid:9/x"},
         Asked{"GET " + fromHere.toLatin1() + "to-far"}},
        {"this machine's redirect to a far secure host goes through that scheme's proxy",
         {{"https_proxy", viaSecure}},
         fromHere + "to-far-secure",
         refused,
         {"CONNECT far.invalid:9"}},
        {"this machine's redirect to a closed port names that port", {}, fromHere + "to-dead", closed, {}},
        {"this machine's redirect to a name that does not resolve names it",
         {},
         fromHere + "to-nowhere",
         QStringLiteral("сервер nowhere.invalid не найден"),
         {}},
        // IDN hosts are matched as libcurl matches them: in ACE form, on either side of the list.
        {"an IDN host, an ACE list",
         {{"http_proxy", viaPlain}, {"no_proxy", "xn--80aneinr.xn--p1ai"}},
         QStringLiteral("http://зарник.рф:9/a"),
         QStringLiteral("сервер зарник.рф не найден"),
         {}},
        {"an IDN host in capitals, an ACE list",
         {{"http_proxy", viaPlain}, {"no_proxy", "xn--80aneinr.xn--p1ai"}},
         QStringLiteral("http://ЗАРНИК.РФ:9/a"),
         QStringLiteral("сервер зарник.рф не найден"),
         {}},
        {"an ACE host, an ACE domain on the list",
         {{"http_proxy", viaPlain}, {"no_proxy", ".xn--p1ai"}},
         QStringLiteral("http://xn--80aneinr.xn--p1ai:9/a"),
         QStringLiteral("сервер зарник.рф не найден"),
         {}},
        {"an IDN host, a list in Unicode",
         {{"http_proxy", viaPlain}, {"no_proxy", "зарник.рф"}},
         QStringLiteral("http://зарник.рф:9/a"),
         QStringLiteral("ok: via proxy."),
         {"GET http://xn--80aneinr.xn--p1ai:9/a"}},
        {"an ACE host, a list in Unicode",
         {{"http_proxy", viaPlain}, {"no_proxy", ".рф"}},
         QStringLiteral("http://xn--80aneinr.xn--p1ai:9/a"),
         QStringLiteral("ok: via proxy."),
         {"GET http://xn--80aneinr.xn--p1ai:9/a"}},
        {"a secure IDN host, an ACE list",
         {{"https_proxy", viaSecure}, {"no_proxy", "xn--80aneinr.xn--p1ai"}},
         QStringLiteral("https://зарник.рф:9/a"),
         QStringLiteral("сервер зарник.рф не найден"),
         {}},
        {"a secure IDN host, a list in Unicode",
         {{"https_proxy", viaSecure}, {"no_proxy", "зарник.рф"}},
         QStringLiteral("https://зарник.рф:9/a"),
         refused,
         {"CONNECT xn--80aneinr.xn--p1ai:9"}},
        // A name that only ends in "localhost" is another machine's.
        {"a name ending in localhost",
         {{"http_proxy", viaPlain}},
         "http://mylocalhost:9/a",
         QStringLiteral("ok: via proxy."),
         {"GET http://mylocalhost:9/a"}},
        // Variables as libcurl reads them.
        {"a blank variable is refused, not passed over",
         {{"http_proxy", " "}, {"ALL_PROXY", viaPlain}},
         "http://far.invalid:9/a",
         QStringLiteral("адрес прокси « » в переменной http_proxy не читается"),
         {}},
        {"a variable with a blank after the address is refused",
         {{"https_proxy", viaSecure + ' '}},
         "https://far.invalid:9/a",
         QStringLiteral("адрес прокси «%1 » в переменной https_proxy не читается")
             .arg(QString::fromLatin1(viaSecure)),
         {}},
        {"a variable with a line break before the address is refused, told on one line",
         {{"ALL_PROXY", '\n' + viaPlain}},
         "http://far.invalid:9/a",
         QStringLiteral("адрес прокси «?%1» в переменной ALL_PROXY не читается")
             .arg(QString::fromLatin1(viaPlain)),
         {}},
        {"a blank list is no list",
         {{"http_proxy", viaPlain}, {"no_proxy", " "}},
         "http://far.invalid:9/a",
         QStringLiteral("ok: via proxy."),
         {"GET http://far.invalid:9/a"}},
    };
    // This machine's own names and addresses: libcurl would send them to the proxy.
    QList<QString> own{QStringLiteral("0.0.0.0"), QStringLiteral("[::]"), QHostInfo::localHostName()};
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        own.append(address.protocol() == QAbstractSocket::IPv6Protocol
                       ? u'[' + address.toString().replace(u'%', QStringLiteral("%25")) + u']'
                       : address.toString());
    }
    for (const QString& host : own) {
        const QString url = QStringLiteral("http://%1:%2/ok").arg(host).arg(everywhere.serverPort());
        QByteArray shown = QUrl(url).toEncoded(); // libcurl tells the proxy no zone
        if (const qsizetype zone = shown.indexOf("%25"); zone >= 0) {
            shown.remove(zone, shown.indexOf(']') - zone);
        }
        rows.append({QStringLiteral("this machine at ") + host,
                     {{"http_proxy", viaPlain}},
                     url,
                     QStringLiteral("ok: direct"),
                     {},
                     Asked{"GET " + shown}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString() + " — " + row.url.toStdString());
        const ScopedEnvironment environment(row.variables);
        const QUrl url(row.url);
        plain.asked.clear();
        secure.asked.clear();
        EXPECT_EQ(outcomeOf(url), row.outcome);
        EXPECT_EQ(plain.asked + secure.asked, row.asked) << "the program's way";
        plain.asked.clear();
        secure.asked.clear();
        libcurlItself(url);
        EXPECT_EQ(plain.asked + secure.asked, row.libcurl.value_or(row.asked)) << "libcurl's own way";
    }
}

// The variables as libcurl reads them: lower case first, upper case where libcurl takes it too.
TEST_F(ProxyRouteTest, EachProxyVariableIsReadAsLibcurlReadsIt) {
    const RefusingPort dead;
    const QByteArray port = QByteArray::number(dead.number());
    const QString named = QStringLiteral("прокси 127.0.0.1:%1 не принимает соединения").arg(dead.number());
    const QString direct = QStringLiteral("сервер example.invalid не найден");
    const QByteArray proxy = "http://127.0.0.1:" + port;
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> variables;
        QString overHttp;
        QString overHttps;
    };
    const QList<Case> cases{
        {"HTTPS_PROXY alone", {{"HTTPS_PROXY", proxy}}, direct, named},
        {"ALL_PROXY alone", {{"ALL_PROXY", proxy}}, named, named},
        {"all_proxy alone", {{"all_proxy", proxy}}, named, named},
        {"HTTP_PROXY alone, which libcurl never reads", {{"HTTP_PROXY", proxy}}, direct, direct},
        {"NO_PROXY in upper case", {{"ALL_PROXY", proxy}, {"NO_PROXY", "example.invalid"}}, direct, direct},
        {"no_proxy before NO_PROXY",
         {{"ALL_PROXY", proxy}, {"no_proxy", "other.invalid"}, {"NO_PROXY", "example.invalid"}},
         named,
         named},
        {"https_proxy before all_proxy",
         {{"https_proxy", proxy}, {"all_proxy", "http://127.0.0.1:1"}},
         QStringLiteral("прокси 127.0.0.1:1 не принимает соединения"),
         named},
        {"an empty variable is passed over", {{"https_proxy", ""}, {"ALL_PROXY", proxy}}, named, named},
        // libcurl ends a login at its first "@" and takes no blank: both refused before anything is sent.
        {"an unencoded @ in the password",
         {{"ALL_PROXY", "http://clerk:p@ss@127.0.0.1:" + port}},
         QStringLiteral("адрес прокси «http://…@127.0.0.1:%1» в переменной ALL_PROXY не читается")
             .arg(dead.number()),
         QStringLiteral("адрес прокси «http://…@127.0.0.1:%1» в переменной ALL_PROXY не читается")
             .arg(dead.number())},
        {"blanks around the address",
         {{"ALL_PROXY", " " + proxy + " "}},
         QStringLiteral("адрес прокси « %1 » в переменной ALL_PROXY не читается")
             .arg(QString::fromLatin1(proxy)),
         QStringLiteral("адрес прокси « %1 » в переменной ALL_PROXY не читается")
             .arg(QString::fromLatin1(proxy))},
        {"an IPv6 proxy",
         {{"ALL_PROXY", "http://[::1]:" + port}},
         QStringLiteral("прокси [::1]:%1 не принимает соединения").arg(dead.number()),
         QStringLiteral("прокси [::1]:%1 не принимает соединения").arg(dead.number())},
        {"an address that is no address",
         {{"ALL_PROXY", "http://a b:1"}},
         QStringLiteral("адрес прокси «http://a b:1» в переменной ALL_PROXY не читается"),
         QStringLiteral("адрес прокси «http://a b:1» в переменной ALL_PROXY не читается")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment(c.variables);
        const QString overHttp = outcomeOf(QUrl(QStringLiteral("http://example.invalid:9/a")));
        const QString overHttps = outcomeOf(QUrl(QStringLiteral("https://example.invalid:9/a")));
        EXPECT_EQ(overHttp, c.overHttp);
        EXPECT_EQ(overHttps, c.overHttps);
        for (const QString& text : {overHttp, overHttps}) {
            EXPECT_FALSE(text.contains(u"clerk") || text.contains(u"ss@")) << "the login is shown";
        }
    }
}

} // namespace

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kCutAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabc";
const QString kCut = QStringLiteral("ответ сервера оборван — получен не целиком");
const QString kNotHttp = QStringLiteral("ответ сервера не по протоколу HTTP");

class ProxyFailureTest : public ProxyRouteTest {
protected:
    static void SetUpTestSuite() {
        s_certs = std::make_unique<TestCertificates>();
        s_others = std::make_unique<TestCertificates>();
    }
    static void TearDownTestSuite() {
        s_certs.reset();
        s_others.reset();
    }
    void SetUp() override {
        ProxyRouteTest::SetUp();
        ASSERT_FALSE(s_certs->ca.isEmpty() || s_others->ca.isEmpty()) << "openssl made no test certificates";
    }

    // The outcome of a request to `url`, trusting the test's authority, within `deadlineMs`.
    static QString trustingOutcome(const QUrl& url, int deadlineMs = 10000) {
        std::optional<Http::Outcome> outcome;
        QObject context;
        Http::Request request;
        request.url = url;
        request.deadlineMs = deadlineMs;
        request.extraCaPem = readAll(s_certs->caFile);
        Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, deadlineMs + 30000)) {
            return QStringLiteral("never ended");
        }
        return outcome->ok() ? QStringLiteral("ok: ") + QString::fromUtf8(outcome->value().body)
                             : outcome->error().message;
    }

    static std::unique_ptr<TestCertificates> s_certs;
    static std::unique_ptr<TestCertificates> s_others; // another authority
};

std::unique_ptr<TestCertificates> ProxyFailureTest::s_certs;
std::unique_ptr<TestCertificates> ProxyFailureTest::s_others;

// Behind a tunnel that opened, the server's failures are told as they would be without a proxy,
// through an HTTP proxy, an https:// one and a SOCKS one alike.
TEST_F(ProxyFailureTest, TheServersFailuresBehindATunnelAreTheServers) {
    struct Server {
        const char* name;
        QString cert;
        QString key;
        QByteArray answer;
        QString outcome;
    };
    const QList<Server> servers{
        {"an honest server", s_certs->otherCert, s_certs->otherKey,
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nwhole",
         QStringLiteral("ok: whole")},
        {"a certificate for another name",
         s_certs->localhostCert,
         s_certs->localhostKey,
         {},
         QStringLiteral("сертификат сервера не принят: он выдан для другого имени сервера")},
        {"a certificate of another authority",
         s_others->otherCert,
         s_others->otherKey,
         {},
         QStringLiteral("сертификат сервера не принят: он выдан неизвестным центром сертификации")},
        {"a cut answer", s_certs->otherCert, s_certs->otherKey, kCutAnswer, kCut},
        {"garbage", s_certs->otherCert, s_certs->otherKey, "SSH-2.0-OpenSSH_9.2\r\n", kNotHttp},
    };
    for (const Server& s : servers) {
        SCOPED_TRACE(s.name);
        HttpPeer server;
        const QByteArray answer = s.answer;
        ASSERT_TRUE(server.start(s.cert, s.key, [answer](const HttpRequest&) {
            HttpResponse r;
            r.raw = answer;
            return r;
        }));
        for (const QByteArray& scheme : {QByteArray("http"), QByteArray("https"), QByteArray("socks5h")}) {
            SCOPED_TRACE(scheme.toStdString());
            ProxyPeer proxy;
            ASSERT_TRUE(
                scheme == "https"
                    ? proxy.startSecure(s_certs->localhostCert, s_certs->localhostKey,
                                        ProxyPeer::Behaviour::Tunnel, server.serverPort())
                    : proxy.start(scheme == "http" ? ProxyPeer::Protocol::Http : ProxyPeer::Protocol::Socks5,
                                  ProxyPeer::Behaviour::Tunnel, server.serverPort()));
            const ScopedEnvironment environment({{"https_proxy", proxy.url(scheme)}});
            const QString outcome = trustingOutcome(
                QUrl(QStringLiteral("https://mail.other.test:%1/a").arg(server.serverPort())));
            // Inside an https:// proxy's TLS, libcurl may end a refused handshake as a broken one.
            const QString broken =
                QStringLiteral("не удалось установить защищённое соединение с mail.other.test:%1")
                    .arg(server.serverPort());
            if (scheme != "https" || outcome != broken || !s.outcome.startsWith(u"сертификат")) {
                EXPECT_EQ(outcome, s.outcome);
            }
            EXPECT_EQ(proxy.asked.size(), 1) << "the way went through the proxy";
        }
    }
}

// What the proxy itself did, told as the proxy's, by its kind; and the server's name as the
// server's where only it was wrong.
TEST_F(ProxyFailureTest, TheProxysOwnFailuresAreToldByItsKind) {
    using Behaviour = ProxyPeer::Behaviour;
    using Protocol = ProxyPeer::Protocol;
    const RefusingPort dead;
    const QString deadName = QStringLiteral("127.0.0.1:%1").arg(dead.number());
    const QString server = QStringLiteral("mail.other.test:9");
    struct Case {
        const char* name;
        Protocol protocol;
        QByteArray scheme;
        Behaviour behaviour;
        QString host;
        QString error; // %1: the proxy's name
        int deadlineMs = 10000;
    };
    const QList<Case> cases{
        {"an HTTP proxy that is not HTTP", Protocol::Http, "http", Behaviour::Garbage, "mail.other.test",
         QStringLiteral("ответ прокси %1 не по протоколу HTTP")},
        {"an HTTP proxy that asks for a login", Protocol::Http, "http", Behaviour::NeedsLogin,
         "mail.other.test", QStringLiteral("прокси %1 требует входа")},
        {"an HTTP proxy that refuses", Protocol::Http, "http", Behaviour::Refuse, "mail.other.test",
         QStringLiteral("прокси %1 отказал (код 403)")},
        {"an HTTP proxy that never answers", Protocol::Http, "http", Behaviour::Silent, "mail.other.test",
         QStringLiteral("прокси %1 не ответил за 0,5 с"), 500},
        {"a SOCKS proxy that is not SOCKS", Protocol::Socks5, "socks5h", Behaviour::Garbage,
         "mail.other.test", QStringLiteral("ответ прокси %1 не по протоколу SOCKS")},
        {"a SOCKS proxy that asks for a login", Protocol::Socks5, "socks5h", Behaviour::NeedsLogin,
         "mail.other.test", QStringLiteral("прокси %1 требует входа")},
        {"a SOCKS proxy that cannot reach the server", Protocol::Socks5, "socks5h", Behaviour::Refuse,
         "mail.other.test", QStringLiteral("прокси %1 не смог соединиться с сервером ") + server},
        {"a SOCKS proxy that never answers", Protocol::Socks5, "socks5h", Behaviour::Silent,
         "mail.other.test", QStringLiteral("прокси %1 не ответил за 0,5 с"), 500},
        // It may be waiting for the server: the time is the server's.
        {"a SOCKS proxy that greets, then never answers the request", Protocol::Socks5, "socks5h",
         Behaviour::Greets, "mail.other.test", QStringLiteral("сервер не ответил за 0,5 с"), 500},
        {"a server name looked up here that does not resolve", Protocol::Socks5, "socks5", Behaviour::Tunnel,
         "nowhere.invalid", QStringLiteral("сервер nowhere.invalid не найден")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyPeer proxy;
        ASSERT_TRUE(proxy.start(c.protocol, c.behaviour, dead.number()));
        const ScopedEnvironment environment({{"https_proxy", proxy.url(c.scheme, "clerk:secret")}});
        const QString outcome =
            trustingOutcome(QUrl(QStringLiteral("https://%1:9/a").arg(c.host)), c.deadlineMs);
        EXPECT_EQ(outcome, c.error.contains(u"%1") ? c.error.arg(proxy.name()) : c.error);
        EXPECT_FALSE(outcome.contains(u"clerk") || outcome.contains(u"secret")) << "the login is shown";
    }
}

// What fails on the way to the proxy is the proxy's, by its kind, for a plain request (the model
// server's) as for a secure one (the lookup's).
TEST_F(ProxyFailureTest, TheWayToTheProxyIsTheProxysForPlainAndSecureRequests) {
    ProxyPeer silent;
    ProxyPeer garbage;       // answers a TLS greeting with another protocol's line
    ProxyPeer secureGarbage; // its TLS ends, then it answers with another protocol's line
    ASSERT_TRUE(silent.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Silent));
    ASSERT_TRUE(garbage.start(ProxyPeer::Protocol::Socks5, ProxyPeer::Behaviour::Garbage));
    ASSERT_TRUE(secureGarbage.startSecure(s_certs->localhostCert, s_certs->localhostKey,
                                          ProxyPeer::Behaviour::Garbage, 0));
    struct Case {
        QByteArray proxy;
        QString overHttp;
        QString overHttps;
        int deadlineMs = 10000;
    };
    const QString nowhere = QStringLiteral("прокси proxy.nowhere.invalid не найден");
    const QString late = QStringLiteral("прокси %1 не ответил за 0,5 с").arg(silent.name());
    const QString broken =
        QStringLiteral("не удалось установить защищённое соединение с прокси %1").arg(garbage.name());
    const QList<Case> cases{
        // libcurl tells a SOCKS proxy's name that does not resolve as a host's.
        {"socks5h://proxy.nowhere.invalid:1080", nowhere, nowhere},
        {"socks5://proxy.nowhere.invalid:1080", nowhere, nowhere},
        {"socks4a://proxy.nowhere.invalid:1080", nowhere, nowhere},
        {"socks4://proxy.nowhere.invalid:1080", nowhere, nowhere},
        {"http://proxy.nowhere.invalid:1080", nowhere, nowhere},
        {"https://proxy.nowhere.invalid:1080", nowhere, nowhere},
        // A TLS that never ends is the proxy's; a plain request sent to a proxy may wait for the
        // server, and the time is the server's then.
        {silent.url("https"), late, late, 500},
        {silent.url("http"), QStringLiteral("сервер не ответил за 0,5 с"), late, 500},
        {garbage.url("https"), broken, broken},
        // What a proxy answers a plain request is the server's answer as it came through.
        {secureGarbage.url("https"), QStringLiteral("ответ сервера не по протоколу HTTP"),
         QStringLiteral("ответ прокси %1 не по протоколу HTTP").arg(secureGarbage.name())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy.toStdString());
        const ScopedEnvironment environment({{"all_proxy", c.proxy}});
        EXPECT_EQ(trustingOutcome(QUrl(QStringLiteral("http://mail.other.test:9/a")), c.deadlineMs),
                  c.overHttp);
        EXPECT_EQ(trustingOutcome(QUrl(QStringLiteral("https://mail.other.test:9/a")), c.deadlineMs),
                  c.overHttps);
    }
}

// Whatever a proxy answers a tunnel with but a success is its refusal, by its code.
TEST_F(ProxyFailureTest, EachAnswerToATunnelButASuccessIsTheProxysRefusal) {
    for (const int status : {300, 301, 400, 403, 500, 502}) {
        SCOPED_TRACE(status);
        ProxyPeer proxy;
        proxy.refusal = "HTTP/1.1 " + QByteArray::number(status) +
                        " No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ASSERT_TRUE(proxy.start(ProxyPeer::Protocol::Http, ProxyPeer::Behaviour::Refuse));
        const ScopedEnvironment environment({{"https_proxy", proxy.url("http")}});
        EXPECT_EQ(trustingOutcome(QUrl(QStringLiteral("https://mail.other.test:9/a"))),
                  QStringLiteral("прокси %1 отказал (код %2)").arg(proxy.name()).arg(status));
    }
}

// An https:// proxy whose own certificate is refused is named, for plain and secure requests alike.
TEST_F(ProxyFailureTest, ARefusedProxyCertificateIsTheProxys) {
    HttpPeer proxy;
    ASSERT_TRUE(proxy.start(s_others->localhostCert, s_others->localhostKey, [](const HttpRequest&) {
        return HttpResponse{200, "never"};
    }));
    const QString name = QStringLiteral("127.0.0.1:%1").arg(proxy.serverPort());
    const ScopedEnvironment environment(
        {{"ALL_PROXY", "https://127.0.0.1:" + QByteArray::number(proxy.serverPort())}});
    for (const char* url : {"https://mail.other.test:9/a", "http://mail.other.test:9/a"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(trustingOutcome(QUrl(QString::fromLatin1(url))),
                  QStringLiteral("сертификат прокси %1 не принят: он выдан неизвестным центром сертификации")
                      .arg(name));
    }
    EXPECT_TRUE(proxy.requests.isEmpty());
}

} // namespace
