#pragma once

// The way to a server: direct, or through the proxy the environment names. Decided once a request,
// here, so that what libcurl is told and what an error says come from the same decision.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

namespace Http {

struct Proxy {
    enum class Kind { Http, Https, Socks };
    Kind kind = Kind::Http;
    QByteArray address;  // "scheme://host:port" as libcurl takes it, without a login; empty: unreadable
    QByteArray user;     // decoded; empty: no login
    QByteArray password; // decoded
    QString name;        // host and port, an IPv6 host in brackets: what texts show, never the login
    QString host;        // without brackets
};

// Whether `host` (as QUrl gives it: lower case, IPv6 without brackets) is on a no-proxy list, by
// libcurl's rules: names and addresses separated by commas or blanks; "*" alone as the whole list
// for every host; a leading dot and a trailing dot of a name ignored, a name matching its
// subdomains; an IPv4 address with "/bits" matching its network.
bool listedDirect(const QString& host, QByteArrayView list);

// This machine's own servers ("localhost" and its subdomains, 127.0.0.0/8, ::1): no proxy can reach
// them, and none may see what is sent there.
bool isLoopback(const QString& host);

// The proxy as a variable names it ("http://user:pass@host:3128", "host:3128", "socks5h://[::1]:1080").
Proxy parseProxy(QByteArrayView text);

// The proxy for a request to `url`, from the environment in libcurl's order and its no-proxy list;
// none: direct.
std::optional<Proxy> proxyFor(const QUrl& url);

} // namespace Http
