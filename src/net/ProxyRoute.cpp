#include "net/ProxyRoute.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include "model/DisplayText.h"

namespace Http {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// What libcurl's URL parser refuses anywhere in a proxy's address.
bool isJunk(char c) {
    return uchar(c) <= 0x20 || uchar(c) == 0x7f;
}

std::optional<in_addr> ipv4(const QByteArray& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.constData(), &address) == 1 ? std::optional(address) : std::nullopt;
}

// "127.0.0.0/8" against an address; no bits (or 32) is the address itself, more than 32 nothing.
bool inNetwork(in_addr address, QByteArray token) {
    unsigned bits = 0;
    if (const qsizetype slash = token.indexOf('/'); slash >= 0) {
        bits = unsigned(std::atoi(token.constData() + slash + 1));
        token.truncate(slash);
    }
    const std::optional<in_addr> network = ipv4(token);
    if (bits > 32 || !network) {
        return false;
    }
    if (bits == 0 || bits == 32) {
        return network->s_addr == address.s_addr;
    }
    const quint32 mask = 0xffffffffu << (32 - bits);
    return ((ntohl(address.s_addr) ^ ntohl(network->s_addr)) & mask) == 0;
}

// Compared as libcurl compares: ASCII letters alone without regard to case.
bool sameAscii(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The name itself, or a name under it.
bool nameMatches(QByteArrayView name, QByteArrayView token) {
    if (token.endsWith('.')) {
        token.chop(1);
    }
    if (token.startsWith('.')) {
        token = token.sliced(1);
    }
    if (token.size() == name.size()) {
        return sameAscii(token, name);
    }
    return token.size() < name.size() && name[name.size() - token.size() - 1] == '.' &&
           sameAscii(name.last(token.size()), token);
}

// Unset and empty alike: libcurl passes over both.
QByteArray firstVariable(std::initializer_list<const char*> names, QByteArray* found = nullptr) {
    for (const char* name : names) {
        if (QByteArray value = qgetenv(name); !value.isEmpty()) {
            if (found) {
                *found = name;
            }
            return value;
        }
    }
    return {};
}

} // namespace

bool listedDirect(QByteArrayView host, QByteArrayView list) {
    if (host.isEmpty() || list.isEmpty()) {
        return false;
    }
    if (list == "*") {
        return true;
    }
    QByteArray name = host.toByteArray();
    const std::optional<in_addr> address = ipv4(name);
    if (!address && name.endsWith('.')) {
        name.chop(1);
    }
    qsizetype at = 0;
    while (at < list.size()) {
        while (at < list.size() && (isBlank(list[at]) || list[at] == ',')) {
            ++at;
        }
        const qsizetype start = at;
        while (at < list.size() && !isBlank(list[at]) && list[at] != ',') {
            ++at;
        }
        const QByteArrayView token = list.sliced(start, at - start);
        if (token.isEmpty()) {
            continue;
        }
        if (address ? inNetwork(*address, token.toByteArray()) : nameMatches(name, token)) {
            return true;
        }
    }
    return false;
}

QByteArray routeHost(const QUrl& url) {
    const QString host = url.host();
    if (host.contains(u':')) {
        return host.left(host.indexOf(u'%')).toLatin1(); // IPv6: QUrl writes it as inet_ntop does
    }
    const QByteArray ace = QUrl::toAce(host);
    return ace.isEmpty() ? host.toUtf8() : ace;
}

QByteArray ownHosts() {
    QByteArray list = "localhost,127.0.0.0/8,::1,0.0.0.0,::";
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
        list += ',' + QByteArray(name).toLower();
    }
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
            char text[INET6_ADDRSTRLEN] = {};
            const sockaddr* address = i->ifa_addr;
            if (!address) {
                continue;
            }
            const void* bytes =
                address->sa_family == AF_INET
                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                : address->sa_family == AF_INET6
                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                    : nullptr;
            if (bytes && inet_ntop(address->sa_family, bytes, text, sizeof text)) {
                list += ',' + QByteArray(text);
            }
        }
        freeifaddrs(interfaces);
    }
    return list;
}

QByteArray directList() {
    const QByteArray listed = firstVariable({"no_proxy", "NO_PROXY"});
    // "*" is a rule only as the whole list.
    return listed == "*" ? listed : listed + ',' + ownHosts();
}

Proxy parseProxy(QByteArrayView text) {
    Proxy proxy;
    const QByteArray written = text.toByteArray();
    QByteArray rest = written;
    QByteArray scheme = "http";
    qsizetype authority = 0;
    if (const qsizetype end = rest.indexOf("://"); end >= 0) {
        scheme = rest.left(end).toLower();
        rest = rest.mid(end + 3);
        authority = end + 3;
    }
    if (const qsizetype path = rest.indexOf('/'); path >= 0) {
        rest.truncate(path);
    }
    // libcurl ends the login at the first "@" and takes none in a host.
    const qsizetype at = rest.lastIndexOf('@');
    const bool oneLogin = at == rest.indexOf('@');
    if (at >= 0) {
        const QByteArray login = rest.left(at);
        const qsizetype colon = login.indexOf(':');
        proxy.user = QByteArray::fromPercentEncoding(login.left(colon < 0 ? login.size() : colon));
        proxy.password = colon < 0 ? QByteArray() : QByteArray::fromPercentEncoding(login.mid(colon + 1));
        rest = rest.mid(at + 1);
    }
    QByteArray host = rest;
    QByteArray port;
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        const QByteArray after = close < 0 ? QByteArray() : rest.mid(close + 1);
        host =
            close < 0 || (!after.isEmpty() && !after.startsWith(':')) ? QByteArray() : rest.mid(1, close - 1);
        port = after.mid(1);
    } else if (const qsizetype colon = rest.lastIndexOf(':'); colon >= 0) {
        host = rest.left(colon);
        port = rest.mid(colon + 1);
    }
    const bool ipv6 = host.contains(':');
    proxy.host = QString::fromUtf8(host);
    if (scheme == "https") {
        proxy.kind = Proxy::Kind::Https;
    } else if (scheme.startsWith("socks")) {
        proxy.kind = Proxy::Kind::Socks;
    }
    if (port.isEmpty()) {
        port = proxy.kind == Proxy::Kind::Https ? "443" : "1080"; // libcurl's defaults
    }
    const QByteArray hostPort = (ipv6 ? '[' + host + ']' : host) + ':' + port;
    proxy.name = QString::fromUtf8(hostPort);
    bool portRead = false;
    const int number = port.toInt(&portRead);
    const bool known = scheme == "http" || scheme == "https" || scheme == "socks" || scheme == "socks4" ||
                       scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h";
    const bool plainHost = !host.isEmpty() && std::none_of(host.begin(), host.end(), [](char c) {
        return c == '@' || c == '[' || c == ']';
    });
    const bool clean = std::none_of(written.begin(), written.end(), isJunk);
    if (known && plainHost && oneLogin && clean && portRead && number > 0 && number <= 65535) {
        proxy.address = scheme + "://" + hostPort;
    } else {
        // As written, but for the login: whatever stands before the last "@" may be one.
        const qsizetype lastAt = written.lastIndexOf('@');
        proxy.name = DisplayText::printable(QString::fromUtf8(
            lastAt < 0 ? written : written.left(std::min(authority, lastAt)) + "…" + written.mid(lastAt)));
    }
    return proxy;
}

std::optional<Proxy> proxyFor(const QUrl& url) {
    // As libcurl picks for each hop: "<scheme>_proxy", its upper case (never HTTP_PROXY, which a web
    // server's CGI child gets from a request header), then all_proxy and ALL_PROXY.
    QByteArray variable;
    const QByteArray text =
        url.scheme() == u"https"
            ? firstVariable({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}, &variable)
            : firstVariable({"http_proxy", "all_proxy", "ALL_PROXY"}, &variable);
    if (text.isEmpty() || listedDirect(routeHost(url), directList())) {
        return std::nullopt;
    }
    Proxy proxy = parseProxy(text);
    proxy.variable = variable;
    return proxy;
}

} // namespace Http
