/*
 * Drives InnLookup::lookup against a local HTTPS peer that plays both the company register and the
 * address site. A full lookup sends a POST that yields a token, polls with that token until a
 * final answer comes, and then gets the address page. The fixture holds the prepared answer for
 * each stage; a test changes an answer or an option, runs the lookup in an event loop, and checks
 * the outcome together with the requests the peer recorded. A transport failure in the first two
 * stages ends the lookup, while on the address page it only leaves the address empty. Two small
 * tests at the side check the time-out wording and the default options without the peer.
 */
#include "references/InnLookup.h"

#include "HttpPeer.h"
#include "SmtpPeers.h"

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using InnLookup::Found;
using InnLookup::LookupError;
using InnLookup::Outcome;
using Kind = InnLookup::LookupError::Kind;

namespace {

const QString kInn = QStringLiteral("7701234567");

// One register row as JSON, where i is the INN, n the full name, c the short name and p the KPP.
// The arguments are pasted in unescaped, so a quote or a backslash in them would change the JSON.
QByteArray row(const QByteArray& inn, const QByteArray& shortName, const QByteArray& kpp = "770101001") {
    return R"({"i":")" + inn + R"(","n":"ООО «Полное имя»","c":")" + shortName + R"(","p":")" + kpp +
           R"(","o":"1027700000001"})";
}

QByteArray rows(const QByteArray& list) {
    return R"({"rows":[)" + list + "]}";
}

// The token mixes letters, a digit, a hyphen, a dot and an underscore, all of which must reach the
// poll's path unchanged.
const QByteArray kToken = R"({"t":"Ab-9._x"})";
// Arrays 50 000 deep: 100 kB that would overflow a recursive reader's stack.
const QByteArray kDeep = QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000);
// Only this status makes the lookup poll again; "ready" or a numeric status counts as a final
// answer.
const QByteArray kWait = R"({"status":"wait"})";
// The sentence's closing full stop is not part of the address: the lookup is expected to give "д.
// 1" at the end, without it.
const QByteArray kAddressPage = "<p><b>Юридический адрес:</b> 125009, г. Москва, ул. Тверская, д. 1.</p>";

// What the register and the site answer, and what they were asked.
class InnLookupTest : public ::testing::Test {
protected:
    // The certificates are made once and shared by the suite's tests, none of which changes them.
    static void SetUpTestSuite() { s_certs = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certs.reset(); }

    // The peer must be running before its addresses are asked for. Both bases point at this one
    // peer under different paths, and answer() tells the stages apart by those paths.
    void SetUp() override {
        ASSERT_FALSE(s_certs->ca.isEmpty()) << "openssl made no test CA";
        ASSERT_TRUE(peer.start(s_certs->localhostCert, s_certs->localhostKey,
                               [this](const HttpRequest& r) { return answer(r); }));
        options.registerBase = peer.url(QStringLiteral("register/"));
        options.siteBase = peer.url(QStringLiteral("site/"));
        options.pollPauseMs = 5;
        // Long enough for several polls on a slow (sanitized) build; the time-out test shortens it.
        options.pollDeadlineMs = 10000;
        // The peer's certificate is issued by the test CA, so without this entry the connection is
        // refused before any request is sent.
        options.extraCaCertificates = s_certs->ca;
    }

    // Picks the prepared answer by path. The search target is compared whole because it carries no
    // query; a poll has the token and a time stamp after its prefix, so only the prefix is
    // compared. Anything else counts as the address page.
    HttpResponse answer(const HttpRequest& r) {
        if (r.target == "/register/") {
            return search;
        }
        if (r.target.startsWith("/register/search-result/")) {
            ++pollCount;
            // Answers are used up in order, but the last one stays and repeats. A list of just
            // kWait therefore waits for ever, while kWait followed by rows waits once and then
            // delivers. An empty list gives a default HttpResponse.
            return polls.size() > 1 ? polls.takeFirst() : polls.value(0);
        }
        return page;
    }

    // Turns the asynchronous lookup into a blocking call. The outcome is optional so that a lookup
    // that never called back can be told from one that reported an error.
    Outcome run(const QString& inn) {
        std::optional<Outcome> outcome;
        QEventLoop loop;
        InnLookup::lookup(
            inn, &loop,
            [&](const Outcome& o) {
                outcome = o;
                loop.quit();
            },
            options);
        // Guards against a lookup that never reports. Its 20 seconds exceed the 10-second poll
        // deadline from SetUp, so a poll time-out is reported by the lookup first. With the loop
        // as context the timer cannot fire after the loop is gone. A quit() before exec() has no
        // effect, so a callback made inside lookup() would keep the loop running until this timer.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!outcome) {
            ADD_FAILURE() << "the lookup did not finish";
            return LookupError::network(QStringLiteral("no outcome"));
        }
        return *outcome;
    }

    // Runs a lookup that should succeed. ADD_FAILURE is used because gtest's ASSERT macros need a
    // function returning void; the empty Found lets the caller go on to its own checks.
    Found found(const QString& inn = kInn) {
        const Outcome outcome = run(inn);
        if (!outcome.ok()) {
            ADD_FAILURE() << "failed: " << outcome.error().message.toStdString();
            return {};
        }
        return outcome.value();
    }

    // The counterpart of found(): a success is recorded as a test failure and gives a default
    // error.
    LookupError failure(const QString& inn = kInn) {
        const Outcome outcome = run(inn);
        if (outcome.ok()) {
            ADD_FAILURE() << "found " << outcome.value().name.toStdString();
            return {};
        }
        return outcome.error();
    }

    // The lookup ended with this transport error, or (none) found the company without its address.
    static void expectEndedWith(const Outcome& outcome, const std::optional<QString>& error) {
        // An ASSERT here leaves only this helper, so the calling loop still goes on to its next
        // case.
        if (error) {
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error().kind, Kind::Transport);
            EXPECT_EQ(outcome.error().message, *error);
        } else {
            ASSERT_TRUE(outcome.ok()) << outcome.error().message.toStdString();
            EXPECT_EQ(outcome.value().address, std::nullopt);
            EXPECT_EQ(outcome.value().name, QStringLiteral("ООО «Ромашка»"));
        }
    }

    QList<QByteArray> targets() const {
        QList<QByteArray> list;
        for (const HttpRequest& r : peer.requests) {
            list.append(r.target);
        }
        return list;
    }

    static std::unique_ptr<TestCertificates> s_certs;
    HttpPeer peer;
    InnLookup::Options options;
    // Together the three default answers make up a complete successful lookup, so a test replaces
    // only the stage it examines. gtest builds a new fixture for each test, so such changes do not
    // carry over.
    HttpResponse search{200, kToken};
    QList<HttpResponse> polls{{200, rows(row("7701234567", "ООО «Ромашка»"))}};
    HttpResponse page{200, kAddressPage};
    int pollCount = 0;
};

std::unique_ptr<TestCertificates> InnLookupTest::s_certs;

TEST_F(InnLookupTest, FoundCompanyWithItsAddressAndTheRequestsAsSent) {
    // Spaces and the hyphen in the typed number are dropped, which leaves 7701234567 for the
    // request.
    const Found f = found(QStringLiteral(" 7701 234-567 "));
    EXPECT_EQ(f, (Found{QStringLiteral("ООО «Ромашка»"), QStringLiteral("ООО «Полное имя»"),
                        QStringLiteral("770101001"), QStringLiteral("1027700000001"),
                        QStringLiteral("125009, г. Москва, ул. Тверская, д. 1")}));

    // One search, one poll and one page. This has to be an ASSERT, since the references below
    // index into the list.
    ASSERT_EQ(peer.requests.size(), 3);
    const HttpRequest& searchRequest = peer.requests[0];
    EXPECT_EQ(searchRequest.method, "POST");
    // The body is compared as raw text, so the order of the parameters and the presence of the
    // empty ones matter.
    EXPECT_EQ(searchRequest.body, "query=7701234567&region=&nameEq=&page=&vyp3CaptchaToken=");
    const QByteArray referer = peer.url(QStringLiteral("register/index.html")).toEncoded();
    const QByteArray userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
                                 "like Gecko) Chrome/126.0 Safari/537.36";
    EXPECT_EQ(searchRequest.headers.value("user-agent"), userAgent);
    EXPECT_EQ(searchRequest.headers.value("referer"), referer);
    EXPECT_EQ(searchRequest.headers.value("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(searchRequest.headers.value("accept"), "application/json, text/javascript, */*; q=0.01");
    EXPECT_EQ(searchRequest.headers.value("content-type"),
              "application/x-www-form-urlencoded; charset=UTF-8");

    const HttpRequest& pollRequest = peer.requests[1];
    EXPECT_EQ(pollRequest.method, "GET");
    EXPECT_TRUE(pollRequest.target.startsWith("/register/search-result/Ab-9._x?r="))
        << pollRequest.target.data();
    // The 3 skips "?r=", leaving the stamp in milliseconds since the epoch. The tolerance of 60000
    // ms allows for a slow run between the request and this check.
    const qint64 stamp = pollRequest.target.mid(pollRequest.target.indexOf("?r=") + 3).toLongLong();
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(QDateTime::currentMSecsSinceEpoch()),
                60000.0);
    EXPECT_EQ(pollRequest.headers.value("referer"), referer);
    EXPECT_EQ(pollRequest.headers.value("x-requested-with"), "XMLHttpRequest");
    EXPECT_FALSE(pollRequest.headers.contains("content-type"));

    const HttpRequest& pageRequest = peer.requests[2];
    EXPECT_EQ(pageRequest.method, "GET");
    EXPECT_EQ(pageRequest.target, "/site/contragents/7701234567/770101001");
    EXPECT_EQ(pageRequest.headers.value("user-agent"), userAgent);
    // The page is asked for like an ordinary browser visit; only the register requests carry the
    // XMLHttpRequest header.
    EXPECT_FALSE(pageRequest.headers.contains("x-requested-with"));
}

// Covers which row and which of its names are used. The row whose i equals the searched INN wins
// wherever it stands, and the first row is the fallback. A short name that is blank or not a
// string gives way to the full name.
TEST_F(InnLookupTest, RowOfTheInnIsTakenElseTheFirst) {
    struct Case {
        const char* name;
        QByteArray rowList;
        QString inn;
        QString expected;
    };
    // In the raw strings \t is a JSON escape, so the full name arrives with real tabs around it
    // and must lose them together with the spaces.
    const QList<Case> cases{
        {"second row holds the INN", row("7700000000", "Первая") + "," + row("7701234567", "Вторая"), kInn,
         QStringLiteral("Вторая")},
        {"no row holds it", row("7700000000", "Первая") + "," + row("7711111111", "Вторая"), kInn,
         QStringLiteral("Первая")},
        {"sole trader's twelve digits", row("7700000000", "Первая") + "," + row("770123456789", "ИП Иванов"),
         QStringLiteral("770123456789"), QStringLiteral("ИП Иванов")},
        {"short name blank: the full name, trimmed",
         R"({"i":"7701234567","n":" \tООО «Полное»\t ","c":"  "})", kInn, QStringLiteral("ООО «Полное»")},
        {"short name not a string", R"({"i":"7701234567","n":"ООО «Полное»","c":5})", kInn,
         QStringLiteral("ООО «Полное»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polls = {{200, rows(c.rowList)}};
        EXPECT_EQ(found(c.inn).name, c.expected);
    }
}

// A readable JSON object that does not say "wait" is final, whatever else it lacks. Missing rows,
// rows that are not an array, and an empty array all mean nothing found. A single element that is
// not an object, the 5 here, discards the valid row beside it too.
TEST_F(InnLookupTest, FinalAnswerWithoutRowsIsNotFound) {
    for (const QByteArray& body :
         {QByteArray(R"({"rows":[]})"), QByteArray(R"({"status":"ready"})"),
          QByteArray(R"({"rows":{"i":"7701234567"}})"), rows(row("7701234567", "Ромашка") + ",5"),
          QByteArray(R"({"status":1})")}) {
        SCOPED_TRACE(body.toStdString());
        polls = {{200, body}};
        // Requests pile up in the peer across the loop, so they are cleared to make the count of
        // 2, a search and one poll, hold for each body.
        peer.requests.clear();
        const LookupError e = failure();
        EXPECT_EQ(e.kind, Kind::NotFound);
        EXPECT_EQ(e.message, QStringLiteral("ФНС ничего не нашла по этому ИНН"));
        EXPECT_EQ(peer.requests.size(), 2) << "no address page without a row";
    }
}

// Covers search answers that give nothing to poll for. The captcha error needs a token beside the
// flag; without one, the general "not created" error is reported. In each case the lookup must
// stop before its first poll.
TEST_F(InnLookupTest, SearchThatWasNotCreated) {
    struct Case {
        const char* name;
        HttpResponse search;
        Kind kind;
        QString message;
    };
    const QString notCreated = QStringLiteral("ФНС недоступна (поиск не создан)");
    const QString captcha = QStringLiteral("ФНС требует капчу — попробуйте позже");
    const QList<Case> cases{
        {"captcha", {200, R"({"t":"abc","captchaRequired":true})"}, Kind::Captcha, captcha},
        {"captcha without a token", {200, R"({"captchaRequired":true})"}, Kind::Network, notCreated},
        {"status other than 200", {503, kToken}, Kind::Network, notCreated},
        {"not JSON", {200, "<html>busy</html>"}, Kind::Network, notCreated},
        {"an array", {200, R"([{"t":"abc"}])"}, Kind::Network, notCreated},
        {"token not a string", {200, R"({"t":12})"}, Kind::Network, notCreated},
        {"a token beside values nested 50 000 deep",
         {200, R"({"t":"abc","x":)" + kDeep + "}"},
         Kind::Network,
         notCreated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search = c.search;
        pollCount = 0;
        const LookupError e = failure();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(pollCount, 0);
    }
    // The flag is text here, so the lookup goes on with the token "abc". The peer answers polls
    // for any token, so the default rows are found.
    search = {200, R"({"t":"abc","captchaRequired":"true"})"};
    EXPECT_EQ(found().name, QStringLiteral("ООО «Ромашка»")) << "only the Boolean true asks for a captcha";
}

// The token becomes part of the poll's path. A slash, a dot segment, a percent escape, a question
// mark or a hash sign would make the request go to another address, so such a token is refused
// before it is used.
TEST_F(InnLookupTest, TokenThatCannotBeOnePathSegmentIsRefused) {
    // The last entry passes through two levels of escaping: the C++ literal yields a, two
    // backslashes, b, and the JSON reader turns that into a single backslash between the letters.
    for (const char* token : {"", "..", ".", "a/b", "../../site/contragents", "a b", "%2e%2e", "тест",
                              "a?r=1", "a#b", "a\\\\b"}) {
        SCOPED_TRACE(token);
        search = {200, QByteArray(R"({"t":")") + token + R"("})"};
        pollCount = 0;
        peer.requests.clear();
        const LookupError e = failure();
        EXPECT_EQ(e.kind, Kind::Network);
        EXPECT_EQ(e.message, QStringLiteral("ФНС недоступна (поиск не создан)"));
        EXPECT_EQ(peer.requests.size(), 1) << "nothing is asked after the search";
    }
}

// Between the two kWait answers stand an error status with HTML, a top-level array and rows nested
// too deeply to read. Each costs one poll and none ends the lookup, so the rows arrive with the
// sixth.
TEST_F(InnLookupTest, WaitAndUnreadableAnswersArePolledAgain) {
    polls = {{200, kWait},         {500, "<html>oops</html>"},
             {200, R"(["wait"])"}, {200, R"({"rows":[{"i":"7701234567","x":)" + kDeep + "}]}"},
             {200, kWait},         {200, rows(row("7701234567", "ООО «Ромашка»"))}};
    EXPECT_EQ(found().name, QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(pollCount, 6);
}

TEST_F(InnLookupTest, RegisterThatAlwaysWaitsTimesOut) {
    // answer() keeps repeating a single entry, so the register never gets past waiting. With a
    // pause of 5 ms, the 300 ms deadline still leaves room for repeated polls.
    polls = {{200, kWait}};
    options.pollDeadlineMs = 300;
    const LookupError e = failure();
    EXPECT_EQ(e.kind, Kind::Timeout);
    EXPECT_EQ(e.message, QStringLiteral("ФНС не ответила за 0,3 секунды — попробуйте ещё раз"))
        << "the deadline that ran out";
    EXPECT_GE(pollCount, 1);
    // The 24 is the length of "/register/search-result/", so the token and the stamp are left out
    // of the comparison.
    EXPECT_EQ(targets().last().left(24), "/register/search-result/") << "no address page after a time-out";
}

// The Russian word for seconds depends on the number: 1 and 21 take one form, 3 and 22 another, 5
// and 20 a third. 11 and 12 take the third form despite their last digits. Fractions are written
// with a comma and take the second form, as in 0,3 for 300 ms.
TEST(InnLookupTimeoutTest, MessageNamesTheDeadline) {
    struct Case {
        int ms;
        const char* text;
    };
    for (const Case& c :
         {Case{20000, "20 секунд"}, Case{1000, "1 секунду"}, Case{3000, "3 секунды"}, Case{5000, "5 секунд"},
          Case{11000, "11 секунд"}, Case{12000, "12 секунд"}, Case{21000, "21 секунду"},
          Case{22000, "22 секунды"}, Case{300, "0,3 секунды"}, Case{2500, "2,5 секунды"}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(LookupError::timeout(c.ms).message, QStringLiteral("ФНС не ответила за ") +
                                                          QString::fromUtf8(c.text) +
                                                          QStringLiteral(" — попробуйте ещё раз"));
    }
    EXPECT_EQ(InnLookup::Options().pollDeadlineMs, 20000);
}

// The address is the text after the first label up to the next tag, without outer white space and
// one final full stop. Page trouble must never cost the company itself, so the name is checked in
// every case.
TEST_F(InnLookupTest, AddressAsReadFromThePage) {
    struct Case {
        const char* name;
        HttpResponse page;
        std::optional<QString> address;
    };
    const QByteArray longText(250, 'a');
    // The first case ends in two full stops and loses only one. Its error-page sibling shows that
    // the status is not looked at. The 250 letters are cut to 200. In "only a full stop left"
    // eight characters stand before the next tag, but nothing remains after trimming, so there is
    // no address.
    const QList<Case> cases{
        {"label, line breaks and a final full stop",
         {200, "<b>Юридический адрес:</b>\n  г. Казань, ул. Баумана, 5..\n</p>"},
         QStringLiteral("г. Казань, ул. Баумана, 5.")},
        {"the first label counts",
         {200, "<b>Юридический адрес:</b> г. Тула, 1<br><b>Юридический адрес:</b> г. Омск, 2<"},
         QStringLiteral("г. Тула, 1")},
        {"an error page is read as well",
         {404, "<b>Юридический адрес:</b> г. Пермь, 7</b>"},
         QStringLiteral("г. Пермь, 7")},
        {"longer than 200 characters",
         {200, "<b>Юридический адрес:</b>" + longText + "<"},
         QString(200, QLatin1Char('a'))},
        {"no label", {200, "<p>Адрес: г. Москва</p>"}, std::nullopt},
        {"fewer than five characters", {200, "<b>Юридический адрес:</b> М.<"}, std::nullopt},
        {"only a full stop left", {200, "<b>Юридический адрес:</b>\n     .\n<"}, std::nullopt},
        {"not UTF-8", {200, "<b>Юридический адрес:</b> \xcc\xee\xf1\xea\xe2\xe0, 1<"}, std::nullopt},
        {"connection closed without an answer", {200, "", true}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = c.page;
        const Found f = found();
        EXPECT_EQ(f.address, c.address);
        EXPECT_EQ(f.name, QStringLiteral("ООО «Ромашка»"));
    }
}

// The KPP is reported as the register gave it, but enters the page address only when it is exactly
// nine ASCII digits. An empty KPP still allows a page request by INN alone, while a malformed one
// means that no page is requested and the address stays empty.
TEST_F(InnLookupTest, KppGoesIntoThePageAddressOnlyAsNineDigits) {
    struct Case {
        const char* name;
        QByteArray kpp;
        std::optional<QString> foundKpp;
        std::optional<QByteArray> pageTarget;
    };
    const QList<Case> cases{
        {"nine digits", "770101001", QStringLiteral("770101001"), "/site/contragents/7701234567/770101001"},
        {"empty: no KPP, page without it", "", std::nullopt, "/site/contragents/7701234567"},
        {"a letter", "77010100A", QStringLiteral("77010100A"), std::nullopt},
        {"a path", "770101001/../../x", QStringLiteral("770101001/../../x"), std::nullopt},
        {"eight digits", "77010100", QStringLiteral("77010100"), std::nullopt},
        {"not ASCII digits", "٧٧٠١٠١٠٠١", QStringLiteral("٧٧٠١٠١٠٠١"), std::nullopt},
        {"spaces around", " 770101001", QStringLiteral(" 770101001"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polls = {{200, rows(row("7701234567", "ООО «Ромашка»", c.kpp))}};
        peer.requests.clear();
        const Found f = found();
        EXPECT_EQ(f.kpp, c.foundKpp);
        // With a page there are three requests; without one the lookup ends after the search and
        // the poll.
        if (c.pageTarget) {
            ASSERT_EQ(peer.requests.size(), 3);
            EXPECT_EQ(peer.requests.last().target, *c.pageTarget);
            EXPECT_TRUE(f.address.has_value());
        } else {
            EXPECT_EQ(peer.requests.size(), 2) << "no address request";
            EXPECT_EQ(f.address, std::nullopt);
        }
    }
}

// The number is checked before anything is sent. Signs such as ² and ½ are not skipped the way
// letters and hyphens are: "77012345½67" would otherwise keep ten digits and pass. The full-width
// entry has real digits, but only nine of them.
TEST_F(InnLookupTest, OnlyTenOrTwelveDigitsAreSearched) {
    for (const QString& inn : {QStringLiteral("12345678901"), QStringLiteral("ООО Ромашка"), QString(),
                               QStringLiteral("770123456²"), QStringLiteral("77012345½67"),
                               QStringLiteral("７７０１２３４５６")}) {
        SCOPED_TRACE(inn.toStdString());
        const LookupError e = failure(inn);
        EXPECT_EQ(e.kind, Kind::BadInn);
        EXPECT_EQ(e.message, QStringLiteral("ИНН должен содержать 10 цифр (юрлицо) или 12 цифр (ИП)"));
    }
    // Checked once after the loop, since the requests are not cleared in between: none of the
    // inputs may have reached the peer.
    EXPECT_TRUE(peer.requests.isEmpty());
}

// Decimal digits of other scripts (a full-width keyboard, Arabic-Indic, mathematical digits beyond
// the 16-bit range) are searched as the ASCII digits they stand for.
TEST_F(InnLookupTest, DigitsOfAnyScriptAreSearchedAsAsciiDigits) {
    // In the last input U+1D7D5 is a bold 7 and U+1D7CE a bold 0, each stored as a surrogate pair
    // in a QString. Followed by 1234567 they read 7701234567, so reading one 16-bit unit at a time
    // would miss them.
    for (const QString& inn :
         {QStringLiteral("ИНН 7701-234-567, КПП —"), QStringLiteral("７７０１２３４５６７"),
          QStringLiteral("٧٧٠١٢٣٤٥٦٧"), QString::fromUcs4(U"\U0001D7D5\U0001D7D5\U0001D7CE1234567")}) {
        SCOPED_TRACE(inn.toStdString());
        peer.requests.clear();
        pollCount = 0;
        EXPECT_EQ(found(inn).name, QStringLiteral("ООО «Ромашка»"));
        ASSERT_FALSE(peer.requests.isEmpty());
        EXPECT_EQ(peer.requests.first().body, "query=7701234567&region=&nameEq=&page=&vyp3CaptchaToken=");
    }
}

TEST_F(InnLookupTest, TransportFailuresEndTheLookupWithTheNetworkText) {
    // The first poll waits and the second has its connection closed. Unlike an error status, which
    // is polled again, a lost connection ends the lookup at once.
    polls = {{200, kWait}, {200, "", true}};
    const LookupError pollFailure = failure();
    EXPECT_EQ(pollFailure.kind, Kind::Transport);
    EXPECT_FALSE(pollFailure.message.isEmpty()) << "polling on would have ended in the time-out";

    // Listening and then closing yields a local port on which nothing answers. The port is read
    // before close(), because a server that is not listening reports port 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    options.registerBase = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(failure().kind, Kind::Transport);
}

// Feeds each stage an answer without an end and expects the lookup to stop reading by itself.
// Three limits are involved: the size of the body, the number of header lines and the length of
// one header line. For the address page, reaching a limit only loses the address.
TEST_F(InnLookupTest, AnswersThatNeverEndStopAtTheSizeCap) {
    const QString tooLarge = QStringLiteral("ФНС недоступна: ответ сервера больше 8 МБ — чтение прервано");
    const QString tooManyHeaders =
        QStringLiteral("ФНС недоступна: в ответе сервера больше 1000 заголовков — чтение прервано");
    const QString lineTooLong =
        QStringLiteral("ФНС недоступна: строка заголовка ответа сервера больше 100 КБ — чтение прервано");
    // The body opens a JSON object and never closes it, so the answer cannot be complete at any
    // point.
    HttpResponse endless{200, "{\"t\":\"abc\"", false, true};
    HttpResponse declared = endless;
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
    declared.declaredLength = qint64(1) << 40;
    struct Case {
        const char* name;
        HttpResponse* answer;
        HttpResponse stream;
        std::optional<QString> error; // none: found without an address
    };
    // A piece that ends in a line break makes header after header and runs into the limit on their
    // number. The piece without one, further down, makes a single growing line and runs into the
    // limit on its length.
    HttpResponse headerLines;
    headerLines.endlessPiece = "X-Filler: 0123456789abcdef\r\n";
    HttpResponse headerLine;
    headerLine.endlessPiece = "0123456789abcdef";
    const QList<Case> cases{
        {"the search", &search, endless, tooLarge},
        {"the search, header lines without end", &search, headerLines, tooManyHeaders},
        {"a poll, one header line without end", &polls[0], headerLine, lineTooLong},
        {"the address page, header lines without end", &page, headerLines, std::nullopt},
        {"the search, a terabyte declared", &search, declared, tooLarge},
        {"a poll", &polls[0], endless, tooLarge},
        {"the address page", &page, endless, std::nullopt},
    };
    // The cases hold a pointer to polls[0], which stays good because nothing here gives polls a
    // new buffer: goodPolls shares it, and answer() only reads a list of one entry. A write
    // through the pointer therefore shows in goodPolls too, until the good answer is put back
    // after the run.
    const QList<HttpResponse> goodPolls = polls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polls = goodPolls;
        const HttpResponse good = *c.answer;
        *c.answer = c.stream;
        peer.endlessBytesSent = 0;
        const Outcome outcome = run(kInn);
        *c.answer = good;
        expectEndedWith(outcome, c.error);
        // Only a plain endless body has to be read past the cap. The header cases stop at other
        // limits, and a declared length can end the answer before that many bytes arrive.
        if (!c.stream.declaredLength && c.stream.endlessPiece.isEmpty()) {
            EXPECT_GT(peer.endlessBytesSent, options.maxAnswerBytes) << "the answer was read up to the cap";
        }
    }
}

// Bytes keep arriving, so the connection never falls silent for long; what ends the lookup is the
// limit on the whole request. The search and the poll report it as a transport error, and the page
// only loses the address.
TEST_F(InnLookupTest, AnswersThatDripEndAtTheRequestDeadline) {
    const HttpResponse dripping{200, kToken, false, false, 50};
    struct Case {
        const char* name;
        HttpResponse* answer;
        int timeoutMs; // the page's case leaves the search and the polls time to answer on a busy machine
        std::optional<QString> error; // none: found without an address
    };
    const QList<Case> cases{
        {"the search", &search, 1000, QStringLiteral("ФНС недоступна: сервер не ответил за 1 с")},
        {"a poll", &polls[0], 1000, QStringLiteral("ФНС недоступна: сервер не ответил за 1 с")},
        {"the address page", &page, 5000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit applies to the requests of every stage, not just the dripping one, which is
        // why the page's case gets 5000 ms.
        options.requestTimeoutMs = c.timeoutMs;
        const HttpResponse good = *c.answer;
        *c.answer = dripping;
        const Outcome outcome = run(kInn);
        *c.answer = good;
        expectEndedWith(outcome, c.error);
    }
    EXPECT_EQ(InnLookup::Options().requestTimeoutMs, 60000);
}

TEST_F(InnLookupTest, CertificateOfAnUntrustedAuthorityIsRefused) {
    // Without the test CA the peer's certificate cannot be verified. The handshake then fails
    // before HTTP begins, so not even the search reaches the peer.
    options.extraCaCertificates.clear();
    const LookupError e = failure();
    EXPECT_EQ(e.kind, Kind::Transport);
    EXPECT_TRUE(peer.requests.isEmpty()) << "nothing was sent over the unverified connection";
}

// Deleting the object that lookup() returns must stop the polling and suppress the callback. That
// nothing more happens is shown by a second lookup, whose polls serve as the clock instead of a
// fixed sleep.
TEST_F(InnLookupTest, AbandonedLookupNeverReports) {
    polls = {{200, kWait}};
    // Counts polls by token, which tells the two lookups on one peer apart. The question mark
    // closes the token, so a longer one with the same beginning does not count.
    const auto pollsOf = [this](const QByteArray& token) {
        return std::count_if(peer.requests.cbegin(), peer.requests.cend(), [&](const HttpRequest& r) {
            return r.target.startsWith("/register/search-result/" + token + "?");
        });
    };
    bool reported = false;
    // QPointer turns null if the object goes away by itself, and the delete below is then a no-op
    // instead of a second deletion.
    QPointer<QObject> running = InnLookup::lookup(
        kInn, &peer, [&](const Outcome&) { reported = true; }, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollsOf("Ab-9._x") >= 2; }, 10000)) << "it polls";
    delete running.data();
    // Taken right after the deletion as the baseline for the final comparison.
    const auto polled = pollsOf("Ab-9._x");

    // A lookup at the same pace: by its fourth poll the abandoned one, had it gone on, would have polled too.
    search = {200, R"({"t":"probe"})"};
    QObject* probe = InnLookup::lookup(
        kInn, &peer, [](const Outcome&) {}, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollsOf("probe") >= 4; }, 10000));
    delete probe;
    EXPECT_FALSE(reported);
    EXPECT_LE(pollsOf("Ab-9._x"), polled + 1) << "at most the poll that was under way";
}

// A missing final slash is added, as for the register, and one already present is not doubled, as
// for the pages.
TEST(InnLookupOptions, BaseAddressesFromTheEnvironmentEndInASlash) {
    qputenv("ZARNIK_INN_REGISTER_URL", "https://127.0.0.1:9/register");
    qputenv("ZARNIK_INN_PAGES_URL", "https://127.0.0.1:9/pages/");
    InnLookup::Options options = InnLookup::defaultOptions();
    EXPECT_EQ(options.registerBase, QUrl(QStringLiteral("https://127.0.0.1:9/register/")));
    EXPECT_EQ(options.siteBase, QUrl(QStringLiteral("https://127.0.0.1:9/pages/")));
    // Both variables must be gone before the next call, so that it returns the built-in addresses
    // and later tests in this process do not see them.
    qunsetenv("ZARNIK_INN_REGISTER_URL");
    qunsetenv("ZARNIK_INN_PAGES_URL");
    options = InnLookup::defaultOptions();
    EXPECT_EQ(options.registerBase.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(options.registerBase.path().endsWith(QLatin1Char('/')));
    EXPECT_EQ(options.siteBase.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(options.extraCaCertificates.isEmpty());
}

} // namespace
