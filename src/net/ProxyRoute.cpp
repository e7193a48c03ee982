#include "net/ProxyRoute.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cstdlib>

namespace Http {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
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

// The name itself, or a name under it.
bool nameMatches(QByteArrayView name, QByteArrayView token) {
    if (token.endsWith('.')) {
        token.chop(1);
    }
    if (token.startsWith('.')) {
        token = token.sliced(1);
    }
    if (token.size() == name.size()) {
        return token.compare(name, Qt::CaseInsensitive) == 0;
    }
    return token.size() < name.size() && name[name.size() - token.size() - 1] == '.' &&
           name.last(token.size()).compare(token, Qt::CaseInsensitive) == 0;
}

QByteArray variable(const char* name) {
    return qgetenv(name); // unset and empty alike: libcurl passes over both
}

QByteArray firstVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (QByteArray value = variable(name); !value.isEmpty()) {
            return value;
        }
    }
    return {};
}

} // namespace

bool listedDirect(const QString& host, QByteArrayView list) {
    if (host.isEmpty() || list.isEmpty()) {
        return false;
    }
    if (list == "*") {
        return true;
    }
    QByteArray name = host.toUtf8();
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

bool isLoopback(const QString& host) {
    const QString name = host.endsWith(u'.') ? host.chopped(1) : host;
    if (name.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
        name.endsWith(u".localhost", Qt::CaseInsensitive)) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Proxy parseProxy(QByteArrayView text) {
    Proxy proxy;
    QByteArray rest = text.toByteArray().trimmed();
    QByteArray scheme = "http";
    if (const qsizetype end = rest.indexOf("://"); end >= 0) {
        scheme = rest.left(end).toLower();
        rest = rest.mid(end + 3);
    }
    if (const qsizetype path = rest.indexOf('/'); path >= 0) {
        rest.truncate(path);
    }
    // The login ends at the last "@": a password may hold one unencoded.
    if (const qsizetype at = rest.lastIndexOf('@'); at >= 0) {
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
        return isBlank(c) || c == '@' || c == '[' || c == ']' || uchar(c) < 0x20;
    });
    if (known && plainHost && portRead && number > 0 && number <= 65535) {
        proxy.address = scheme + "://" + hostPort;
    } else {
        proxy.name = QString::fromUtf8(rest); // as written, but for the login
    }
    return proxy;
}

std::optional<Proxy> proxyFor(const QUrl& url) {
    const QString host = url.host();
    if (isLoopback(host)) {
        return std::nullopt;
    }
    // libcurl reads no upper-case HTTP_PROXY: a web server's CGI child gets one from a request header.
    const QByteArray text = url.scheme() == u"https"
                                ? firstVariable({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                : firstVariable({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    if (listedDirect(host, firstVariable({"no_proxy", "NO_PROXY"}))) {
        return std::nullopt;
    }
    return parseProxy(text);
}

} // namespace Http
