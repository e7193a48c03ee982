#include "net/HttpFailure.h"

#include <openssl/x509_vfy.h>

namespace Http {

namespace {

QString certificateReason(long verifyResult) {
    switch (verifyResult) {
    // The chain held: libcurl checks the name itself after it, and reports its refusal so.
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("он выдан для другого имени сервера");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("срок его действия истёк");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("срок его действия ещё не начался");
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("он самоподписанный");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("он выдан неизвестным центром сертификации");
    case X509_V_ERR_CERT_REVOKED:
        return QStringLiteral("он отозван");
    default:
        return QStringLiteral("он не прошёл проверку (код ") + QString::number(verifyResult) +
               QLatin1Char(')');
    }
}

// What libcurl's SOCKS code says went wrong: the proxy's doing, or (none) the server's.
std::optional<Error> socksFailure(const Failed& f, const Proxy& proxy) {
    if (f.code == CURLE_OPERATION_TIMEDOUT && !f.heard) {
        return Error::proxyTimedOut(proxy.name, f.deadlineMs); // not even its greeting came
    }
    if (f.code == CURLE_COULDNT_RESOLVE_HOST) {
        // libcurl names a SOCKS proxy's own name so; the server's is looked up by the proxy, or
        // here after the proxy's, and told as the proxy's error below.
        return Error::proxyNotFound(proxy.host);
    }
    if (f.code != CURLE_PROXY) {
        return std::nullopt;
    }
    switch (f.proxyError) {
    case CURLPX_RESOLVE_HOST: // looked up here, before the proxy is asked
        return Error::hostNotFound(f.hop.host());
    case CURLPX_NO_AUTH:
    case CURLPX_USER_REJECTED:
    case CURLPX_SEND_AUTH:
    case CURLPX_RECV_AUTH:
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
        return Error::proxyNeedsLogin(proxy.name);
    case CURLPX_REPLY_CONNECTION_REFUSED:
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_TTL_EXPIRED:
    case CURLPX_REPLY_NOT_ALLOWED:
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
    case CURLPX_REQUEST_FAILED:
        return Error::proxyCouldNotReach(proxy.name, hostAndPortOf(f.hop));
    default:
        return Error::proxyNotSocks(proxy.name);
    }
}

// A failure met on the way to the server: the proxy's, or (none) the server's.
std::optional<Error> proxyFailure(const Failed& f, const Proxy& proxy) {
    if (f.code == CURLE_COULDNT_RESOLVE_PROXY) {
        return Error::proxyNotFound(proxy.host);
    }
    if (f.code == CURLE_COULDNT_CONNECT) {
        return Error::proxyCouldNotConnect(proxy.name); // every connection goes to the proxy first
    }
    if (proxy.kind == Proxy::Kind::Socks) {
        return socksFailure(f, proxy);
    }
    // A secure request goes through a tunnel; a plain one is the proxy's own request.
    const bool tunnelled = f.hop.scheme() == u"https";
    const bool tunnelOpen = tunnelled && f.connectCode >= 200 && f.connectCode <= 299;
    const bool secureProxy = proxy.kind == Proxy::Kind::Https;
    if (secureProxy && !tunnelOpen &&
        (f.code == CURLE_PEER_FAILED_VERIFICATION || f.code == CURLE_SSL_CACERT_BADFILE)) {
        return Error::proxyUntrusted(proxy.name, f.code == CURLE_SSL_CACERT_BADFILE
                                                     ? QStringLiteral("системные сертификаты не читаются")
                                                     : certificateReason(f.proxyVerifyResult));
    }
    if (f.connectCode == 407) {
        return Error::proxyNeedsLogin(proxy.name);
    }
    if (f.connectCode != 0 && (f.connectCode < 200 || f.connectCode > 299)) {
        return Error::proxyRefused(proxy.name, int(f.connectCode));
    }
    // A plain request that never went out: the proxy's connection, or its handshake, never ended.
    if (!tunnelled && !f.hopReady) {
        if (f.code == CURLE_OPERATION_TIMEDOUT) {
            return Error::proxyTimedOut(proxy.name, f.deadlineMs);
        }
        if (secureProxy && f.code == CURLE_SSL_CONNECT_ERROR) {
            return Error::proxyNoSecureConnection(proxy.name);
        }
    }
    // A tunnel that never opened: what broke, or never came, was the proxy's answer.
    if (tunnelled && f.connectCode == 0) {
        return f.code == CURLE_OPERATION_TIMEDOUT ? Error::proxyTimedOut(proxy.name, f.deadlineMs)
               : secureProxy && f.code == CURLE_SSL_CONNECT_ERROR ? Error::proxyNoSecureConnection(proxy.name)
                                                                  : Error::proxyNotHttp(proxy.name);
    }
    return std::nullopt;
}

// Russian words for what failed, where no error of ours fits; libcurl's own words go after them.
QString failedStep(CURLcode code) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("адрес сервера не читается");
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("сбой защищённого соединения");
    case CURLE_READ_ERROR:
        return QStringLiteral("отправляемые данные не читаются");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("запрос прерван");
    default:
        return QStringLiteral("непредвиденный сбой передачи");
    }
}

} // namespace

QString hostAndPortOf(const QUrl& url) {
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    return host + QLatin1Char(':') + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

Error failure(const Failed& f) {
    if (f.proxy) {
        if (f.proxy->address.isEmpty()) {
            return Error::proxyUnreadable(f.proxy->name,
                                          QString::fromLatin1(f.proxy->variable)); // libcurl refused it
        }
        if (std::optional<Error> error = proxyFailure(f, *f.proxy)) {
            return *error;
        }
    }
    switch (f.code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Error::timedOut(f.deadlineMs);
    case CURLE_COULDNT_RESOLVE_HOST:
        return Error::hostNotFound(f.hop.host());
    case CURLE_COULDNT_CONNECT:
        return Error::couldNotConnect(hostAndPortOf(f.hop));
    case CURLE_SSL_CONNECT_ERROR:
        return Error::noSecureConnection(hostAndPortOf(f.hop));
    case CURLE_PEER_FAILED_VERIFICATION:
        return Error::untrusted(certificateReason(f.verifyResult));
    case CURLE_SSL_CACERT_BADFILE:
        return Error::untrusted(QStringLiteral("системные сертификаты не читаются"));
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        return Error::cutShort();
    case CURLE_RECV_ERROR:
        // Without a socket's error it is libcurl refusing what it read: a bad chunk.
        return f.socketError != 0 ? Error::cutShort() : Error::notHttp();
    case CURLE_TOO_MANY_REDIRECTS:
        return Error::tooManyRedirects(kMaxRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return f.redirects > 0 ? Error::insecureRedirect() : Error::notHttp();
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Error::notHttp();
    case CURLE_FILESIZE_EXCEEDED:
        return Error::bodyTooLarge(f.maxBodyBytes);
    case CURLE_OUT_OF_MEMORY:
        // libcurl's answer to a header line past its own cap, which never reaches onHeader.
        return f.bodyStarted ? Error::failed(QStringLiteral("не хватило памяти"), f.detail)
                             : Error::headerLineTooLong(kMaxHeadLineBytes);
    default:
        return Error::failed(failedStep(f.code) + QStringLiteral(" (код libcurl ") +
                                 QString::number(int(f.code)) + QLatin1Char(')'),
                             f.detail);
    }
}

} // namespace Http
