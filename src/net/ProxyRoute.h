#pragma once

// The way to a server: direct, or through the proxy the environment names. libcurl is handed the
// rules themselves (the list of hosts reached direct, and the proxy variables it reads for each
// hop), and an error's text follows the same rules for the hop that failed.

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
    QString name;        // host and port, an IPv6 host in brackets: what texts show, never the login;
                         // unreadable: the value as written, on one line, its login cut out
    QString host;        // without brackets
    QByteArray variable; // the environment's variable that named it
};

// Whether `host` (lower case, IDN in ACE form, IPv6 without brackets) is on a no-proxy list, by
// libcurl's rules: names and addresses separated by commas or blanks; "*" alone as the whole list
// for every host; a leading dot and a trailing dot of a name ignored, a name matching its
// subdomains; an IPv4 address with "/bits" matching its network.
bool listedDirect(QByteArrayView host, QByteArrayView list);

// The host of `url` as libcurl matches it against the list: IDN converted to ACE, an IPv6 address
// without brackets or zone.
QByteArray routeHost(const QUrl& url);

// This machine's own names and addresses, as a no-proxy list: "localhost" and its subdomains,
// 127.0.0.0/8, ::1, 0.0.0.0, ::, the host name and every address of its interfaces. No proxy can
// reach them, and none may see what is sent there.
QByteArray ownHosts();

// What libcurl is to reach direct: the environment's no-proxy list, then this machine's own hosts.
QByteArray directList();

// The proxy as a variable names it ("http://user:pass@host:3128", "host:3128", "socks5h://[::1]:1080"),
// read as libcurl reads it: blanks and control characters anywhere, or a second "@", make it unreadable.
Proxy parseProxy(QByteArrayView text);

// The proxy for a request to `url`, from the variable libcurl reads for its scheme and from
// `directList()`; none: direct.
std::optional<Proxy> proxyFor(const QUrl& url);

} // namespace Http
