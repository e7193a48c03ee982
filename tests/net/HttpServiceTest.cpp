// The network service's threads: how transfers queue past its bound, end with it, and leave
// nothing behind when the process ends; and deadlines that have already passed.

#include "HttpPeer.h"
#include "SmtpPeers.h"
#include "net/Http.h"
#include "net/HttpService.h"
#include "net/CookieJar.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

HttpResponse held(const HttpRequest&) {
    HttpResponse r;
    r.held = true;
    return r;
}

// Each request answered with its own path, a byte every few milliseconds, so that transfers overlap.
HttpResponse slowEcho(const HttpRequest& request) {
    HttpResponse r;
    r.body = request.target;
    r.declaredLength = request.target.size();
    r.dripMs = 3;
    return r;
}

// The bodies of `count` requests sent at once, in the order they were sent.
QList<QByteArray> bodiesOf(const HttpPeer& peer, int count) {
    QObject context;
    QList<std::optional<Http::Outcome>> outcomes(count);
    for (int i = 0; i < count; ++i) {
        Http::Request request;
        request.url = peer.url(QStringLiteral("n%1").arg(i));
        request.deadlineMs = 60000;
        Http::send(request, &context, [&outcomes, i](const Http::Outcome& o) { outcomes[i] = o; });
    }
    const bool ended = QTest::qWaitFor(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.has_value(); });
        },
        90000);
    QList<QByteArray> bodies;
    for (const auto& outcome : outcomes) {
        bodies.append(!ended || !outcome ? QByteArray("never ended")
                      : outcome->ok()    ? outcome->value().body
                                         : outcome->error().message.toUtf8());
    }
    return bodies;
}

// Past its bound the service queues transfers rather than dropping or mixing them: each answer is
// its own, as with a service whose bound is never reached.
TEST(HttpService, TransfersPastTheBoundWaitTheirTurn) {
    HttpPeer peer;
    ASSERT_TRUE(peer.start(slowEcho));
    QList<QByteArray> fresh;
    for (int i = 0; i < 12; ++i) {
        fresh.append("/n" + QByteArray::number(i));
    }
    for (const int bound : {1, 2, 5}) {
        SCOPED_TRACE(bound);
        const Http::Service service(bound);
        EXPECT_EQ(bodiesOf(peer, 12), fresh);
    }
    const Http::Service unbounded;
    EXPECT_EQ(bodiesOf(peer, 12), fresh);
}

// The service's end stops a transfer whose caller still waits, at once rather than at its deadline,
// and the caller hears that it ended.
TEST(HttpService, ItsEndClosesTheTransfersStillRunning) {
    HttpPeer silent;
    ASSERT_TRUE(silent.start(held));
    QObject context;
    std::optional<Http::Outcome> outcome;
    QElapsedTimer ending;
    {
        const Http::Service service;
        Http::Request request;
        request.url = silent.url(QStringLiteral("api/chat"));
        request.deadlineMs = 30000;
        Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.requests.isEmpty(); }, 30000));
        ending.start();
    }
    EXPECT_LT(ending.elapsed(), 10000) << "the transfer ran on towards its deadline";
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.abandoned() == 1; }, 30000)) << "the connection stayed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().message, QStringLiteral("ошибка связи: запрос прерван"));
}

// A request sent while a thread is idle but has not yet taken the one sent just before it gets a
// thread of its own: it does not wait behind a server that stalls. Each round a fresh service with
// one idle thread; the jar, held by the finished task alone, tells when that thread has let it go.
TEST(HttpService, ARequestSentBehindAStalledOneIsNotQueuedBehindIt) {
    HttpPeer prompt;
    ASSERT_TRUE(prompt.start([](const HttpRequest&) { return HttpResponse{200, "prompt"}; }));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        HttpPeer stalling;
        ASSERT_TRUE(stalling.start(held));
        const Http::Service service;
        QObject context;
        std::optional<Http::Outcome> first;
        Http::Request warm;
        warm.url = prompt.url(QStringLiteral("warm"));
        warm.cookies = std::make_shared<Http::CookieJar>();
        std::weak_ptr<Http::CookieJar> jar = warm.cookies;
        Http::send(std::move(warm), &context, [&](const Http::Outcome& o) { first = o; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value() && jar.expired(); }, 30000));
        std::optional<Http::Outcome> stalled;
        std::optional<Http::Outcome> answered;
        Http::Request slow;
        slow.url = stalling.url(QStringLiteral("slow"));
        Http::Request quick;
        quick.url = prompt.url(QStringLiteral("quick"));
        Http::send(slow, &context, [&](const Http::Outcome& o) { stalled = o; });
        Http::send(quick, &context, [&](const Http::Outcome& o) { answered = o; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.has_value() || stalled.has_value(); }, 10000));
        EXPECT_FALSE(stalled.has_value());
        EXPECT_TRUE(answered.has_value()) << "the second request waited behind the stalled one";
        if (answered) {
            EXPECT_EQ(answered->ok() ? answered->value().body : answered->error().message.toUtf8(), "prompt");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stalling.requests.isEmpty(); }, 30000));
        stalling.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value() && stalled.has_value(); }, 30000));
        if (HasFailure()) {
            break;
        }
    }
}

// Tasks still queued when the service ends run before its end returns; their transfers then stop at once.
TEST(HttpService, TasksQueuedAtItsEndStillRun) {
    std::atomic<int> ran = 0;
    {
        Http::Service service(1);
        const Http::Service& ending = service;
        // Keeps the one thread until the end has begun, so that the others are still queued then.
        service.start([&] {
            while (!ending.closing()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++ran;
        });
        for (int i = 0; i < 3; ++i) {
            service.start([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran, 4);
}

// A caller may end its context inside its own answer: nothing of the finished call is touched after
// (under the sanitizers a use after free would show).
TEST(HttpService, ACallerMayEndItsContextInItsAnswer) {
    HttpPeer peer;
    ASSERT_TRUE(peer.start([](const HttpRequest&) { return HttpResponse{200, "last"}; }));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        auto* context = new QObject;
        QPointer<QObject> watch = context;
        std::optional<Http::Outcome> outcome;
        Http::Request request;
        request.url = fails ? QUrl(QStringLiteral("http://127.0.0.1:1/")) : peer.url(QStringLiteral("a"));
        Http::send(request, context, [&](const Http::Outcome& o) {
            outcome = o;
            delete context;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
        EXPECT_EQ(outcome->ok(), !fails);
        EXPECT_TRUE(watch.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One service made inside another's lifetime stands in for it until its own end, no longer.
TEST(HttpService, ANestedServiceLeavesTheOuterOneCurrent) {
    Http::Service* const outer = Http::Service::current();
    ASSERT_NE(outer, nullptr);
    {
        const Http::Service inner;
        EXPECT_EQ(Http::Service::current(), &inner);
        {
            const Http::Service innermost;
            EXPECT_EQ(Http::Service::current(), &innermost);
        }
        EXPECT_EQ(Http::Service::current(), &inner);
    }
    EXPECT_EQ(Http::Service::current(), outer);
    HttpPeer peer;
    ASSERT_TRUE(peer.start([](const HttpRequest&) { return HttpResponse{200, "still here"}; }));
    QObject context;
    std::optional<Http::Outcome> outcome;
    Http::Request request;
    request.url = peer.url(QStringLiteral("a"));
    Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message.toStdString();
    EXPECT_EQ(outcome->value().body, "still here");
}

// A deadline that has passed when the transfer starts ends it as timed out, sending nothing
// (libcurl itself would take no time left for no limit at all).
TEST(HttpService, ADeadlineAlreadyPastEndsTheRequestAtOnce) {
    HttpPeer peer;
    ASSERT_TRUE(peer.start([](const HttpRequest&) { return HttpResponse{200, "too late"}; }));
    QObject context;
    std::optional<Http::Outcome> outcome;
    Http::Request request;
    request.url = peer.url(QStringLiteral("a"));
    request.deadlineMs = 0;
    Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().message, QStringLiteral("сервер не ответил за 0 с"));
    EXPECT_TRUE(peer.requests.isEmpty());
}

// A process that ends right after its HTTPS transfers leaves no thread's TLS state behind: run under
// the sanitizers, no leak is reported, however the threads' ends fall.
TEST(HttpService, AProcessEndsWithNothingOfItsTransfersLeft) {
    const TestCertificates certs;
    ASSERT_FALSE(certs.ca.isEmpty());
    HttpPeer peer;
    ASSERT_TRUE(peer.start(certs.localhostCert, certs.localhostKey, [](const HttpRequest&) {
        return HttpResponse{200, "whole"};
    }));
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        QProcess probe;
        probe.start(QStringLiteral(ZARNIK_HTTPS_PROBE),
                    {peer.url(QStringLiteral("a")).toString(), certs.caFile, QStringLiteral("4")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 120000));
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("OK 4"));
        EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(u"LeakSanitizer")) << errors.toStdString();
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace

namespace {

// The fields after a chunked body belong to no header list the caller reads.
TEST(HttpService, TrailerFieldsAreNotTheAnswersHeaders) {
    HttpPeer peer;
    ASSERT_TRUE(peer.start([](const HttpRequest&) {
        HttpResponse r;
        r.raw = "HTTP/1.1 200 OK\r\nX-Head: 1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                "5\r\nwhole\r\n0\r\nX-Trailer: 2\r\nX-Head: 3\r\n\r\n";
        return r;
    }));
    QObject context;
    std::optional<Http::Outcome> outcome;
    Http::Request request;
    request.url = peer.url(QStringLiteral("a"));
    Http::send(request, &context, [&](const Http::Outcome& o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message.toStdString();
    EXPECT_EQ(outcome->value().body, "whole");
    const QList<Http::Header> expected{
        {"X-Head", "1"}, {"Transfer-Encoding", "chunked"}, {"Connection", "close"}};
    EXPECT_EQ(outcome->value().headers, expected);
}

} // namespace

namespace {

// Replays a recorded exchange on every connection, its answers in turn as the requests come, and
// closes the connection once `budget` bytes of them are sent.
class CuttingPeer : public QTcpServer {
public:
    explicit CuttingPeer(QList<QByteArray> answers)
        : m_answers(std::move(answers)) {}

    qsizetype budget = 0;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        auto next = std::make_shared<qsizetype>(0);
        auto left = std::make_shared<qsizetype>(budget);
        const auto cut = [socket] { socket->disconnectFromHost(); };
        if (*left == 0) {
            cut();
            return;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received, next, left, cut] {
            received->append(socket->readAll());
            // Requests of ours without a body: a head each.
            for (qsizetype end; (end = received->indexOf("\r\n\r\n")) >= 0 && *next < m_answers.size();) {
                received->remove(0, end + 4);
                const QByteArray answer = m_answers[(*next)++].left(*left);
                socket->write(answer);
                *left -= answer.size();
                if (*left == 0) {
                    cut();
                    return;
                }
            }
        });
    }

private:
    QList<QByteArray> m_answers;
};

QByteArray chunk(const QByteArray& bytes) {
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// A peer that cuts a recorded exchange after each of its prefixes in turn: every cut is an error,
// never a success, within the request's deadline; only the whole exchange is the answer.
TEST(HttpService, AnAnswerCutAfterAnyPrefixIsAnError) {
    const QByteArray body = R"({"models":[{"name":"qwen3.5:2b"}]})";
    const QByteArray withLength = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body;
    struct Case {
        const char* name;
        QList<QByteArray> answers;
        // The last bytes libcurl does not wait for: the line feed that ends a chunked answer, after
        // the last chunk and its trailer fields, the whole body before it.
        int unnoticed = 0;
    };
    const QList<Case> cases{
        {"an answer with its length", {withLength}},
        {"a chunked answer",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(body.left(9)) + chunk(body.mid(9)) +
          "0\r\n\r\n"},
         1},
        {"a chunked answer with trailer fields",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
          chunk(body.left(9)) + chunk(body.mid(9)) + "0\r\nX-Sum: 1\r\n\r\n"},
         1},
        {"an interim answer before the answer", {"HTTP/1.1 100 Continue\r\n\r\n" + withLength}},
        {"a redirect with a body, then the answer on the same connection",
         {"HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 5\r\n\r\nmoved", withLength}},
    };
    // Far above what a peer that answers or closes takes on a loaded machine: only a client that
    // waits on a closed connection meets it.
    constexpr int kDeadlineMs = 60'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuttingPeer peer(c.answers);
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
        qsizetype whole = 0;
        for (const QByteArray& answer : c.answers) {
            whole += answer.size();
        }
        for (peer.budget = 0; peer.budget <= whole; ++peer.budget) {
            SCOPED_TRACE(peer.budget);
            QObject context;
            std::optional<Http::Outcome> outcome;
            Http::Request request;
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(peer.serverPort()));
            request.deadlineMs = kDeadlineMs;
            QElapsedTimer timer;
            timer.start();
            // An event loop of its own: the test's waits would sleep between their looks, a few
            // hundred cuts over.
            QEventLoop loop;
            Http::send(request, &context, [&](const Http::Outcome& o) {
                outcome = o;
                loop.quit();
            });
            QTimer::singleShot(kDeadlineMs + 30000, &loop, &QEventLoop::quit);
            loop.exec();
            ASSERT_TRUE(outcome.has_value()) << "never ended";
            ASSERT_LT(timer.elapsed(), kDeadlineMs) << "waited for the deadline on a closed connection";
            const bool taken = outcome->ok() && outcome->value().body == body;
            EXPECT_EQ(taken, peer.budget >= whole - c.unnoticed)
                << (outcome->ok() ? outcome->value().body.toStdString()
                                  : outcome->error().message.toStdString());
            if (taken != (peer.budget >= whole - c.unnoticed)) {
                break; // the next cuts say no more
            }
        }
    }
}

} // namespace
