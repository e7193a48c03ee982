#pragma once

// The HTTP client of the network clients: one request in, on a worker thread, and one outcome out,
// back on the caller's thread: the whole answer, or an error saying what went wrong.

#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

class QObject;

namespace Http {

// Cookies kept in memory for the requests of one session, never written anywhere.
class CookieJar;
std::shared_ptr<CookieJar> newCookieJar();

using Header = std::pair<QByteArray, QByteArray>;

struct Request {
    QByteArray method = "GET"; // GET or POST
    QUrl url;
    QList<Header> headers;
    QByteArray body;                    // sent with a POST
    int deadlineMs = 60'000;            // from `send` to the whole answer, redirects included
    qint64 maxBodyBytes = 8 << 20;      // of the final answer's body
    QByteArray extraCaPem;              // certificate authorities trusted beside the system's
    std::shared_ptr<CookieJar> cookies; // none: cookies are neither kept nor sent
};

struct Response {
    int status = 0;
    QList<Header> headers; // of the final answer, as the server named them
    QByteArray body;       // all of it
};

struct Error {
    enum class Kind {
        CouldNotConnect,
        Untrusted,
        TimedOut,
        CutShort,
        HeadersTooLarge,
        BodyTooLarge,
        TooManyRedirects,
        InsecureRedirect,
        NotHttp,
        ProxyUnreachable,
        ProxyRefused,
        ProxyNotHttp,
        Failed,
    };
    Kind kind = Kind::Failed;
    QString message; // Russian, to follow a caller's own words ("ФНС недоступна: …")

    static Error couldNotConnect(const QString& hostAndPort);
    static Error hostNotFound(const QString& host);
    static Error noSecureConnection(const QString& hostAndPort);
    static Error untrusted(const QString& reason);
    static Error timedOut(int deadlineMs);
    static Error cutShort();
    static Error headersTooLarge(qint64 maxBytes);
    static Error tooManyHeaders(int maxLines);
    static Error headerLineTooLong(qint64 maxBytes);
    static Error bodyTooLarge(qint64 maxBytes);
    static Error tooManyRedirects(int maxRedirects);
    static Error insecureRedirect();
    static Error notHttp();
    // `proxy` is its host and port, never its login.
    static Error proxyNotFound(const QString& proxy);
    static Error proxyCouldNotConnect(const QString& proxy);
    static Error proxyNeedsLogin(const QString& proxy);
    static Error proxyRefused(const QString& proxy, int status);
    static Error proxyNotHttp(const QString& proxy);
    static Error proxyNotSocks(const QString& proxy);
    static Error proxyNoSecureConnection(const QString& proxy);
    static Error proxyUntrusted(const QString& proxy, const QString& reason);
    static Error proxyTimedOut(const QString& proxy, int deadlineMs);
    // The SOCKS proxy could not, or would not, connect to `server`.
    static Error proxyCouldNotReach(const QString& proxy, const QString& server);
    // `proxy` as written, but for its login; `variable`, the environment's variable that holds it.
    static Error proxyUnreadable(const QString& proxy, const QString& variable);
    // `reason` says in Russian what failed; `detail`, libcurl's own words when it has any, goes on
    // a second line.
    static Error failed(const QString& reason, const QString& detail = {});

    bool operator==(const Error&) const = default;
};

// What every request's answer may bring before its body, across its redirects and interim answers.
constexpr qint64 kMaxHeadBytes = 256 * 1024;
constexpr int kMaxHeadLines = 1000;
constexpr qint64 kMaxHeadLineBytes = 100 * 1024; // libcurl's own cap on one line
constexpr int kMaxRedirects = 10;

using Outcome = Result<Response, Error>;
using Done = std::function<void(const Outcome&)>;

// Sends the request on a worker thread. `done` runs once, later, in `context`'s thread; deleting
// `context` first ends the transfer, and `done` is not called.
void send(Request request, QObject* context, Done done);

} // namespace Http
