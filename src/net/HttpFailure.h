#pragma once

// What a failed transfer is told as: the server's failure or its proxy's, by the proxy's kind,
// for the hop that failed.

#include "net/Http.h"
#include "net/ProxyRoute.h"

#include <QString>
#include <QUrl>

#include <optional>

#include <curl/curl.h>

namespace Http {

// What libcurl said of the transfer, with the hop that failed and that hop's route.
struct Failed {
    CURLcode code = CURLE_OK;
    QUrl hop;                   // where the failing request went: the first URL, or a redirect's
    std::optional<Proxy> proxy; // that hop's route; none: direct
    int deadlineMs = 0;
    qint64 maxBodyBytes = 0;
    QString detail;        // libcurl's own words
    bool heard = false;    // a byte came on some connection
    bool hopReady = false; // the hop's connection, proxy and handshakes included, was made
    bool bodyStarted = false;
    long redirects = 0;
    long proxyError = 0;        // CURLINFO_PROXY_ERROR
    long connectCode = 0;       // CURLINFO_HTTP_CONNECTCODE
    long verifyResult = 0;      // CURLINFO_SSL_VERIFYRESULT
    long proxyVerifyResult = 0; // CURLINFO_PROXY_SSL_VERIFYRESULT
    long socketError = 0;       // CURLINFO_OS_ERRNO
};

Error failure(const Failed& failed);

// "host:port", an IPv6 host in brackets, the port the scheme implies where none is given.
QString hostAndPortOf(const QUrl& url);

} // namespace Http
