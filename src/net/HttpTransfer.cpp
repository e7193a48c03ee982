#include "net/HttpTransfer.h"

#include "net/CookieJar.h"

#include <QFile>

#include <memory>
#include <optional>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace Http {

static_assert(kMaxHeadLineBytes == CURL_MAX_HTTP_HEADER);

namespace {

// Before main, so before any thread of ours or of a library.
const CURLcode kGlobalInit = curl_global_init(CURL_GLOBAL_DEFAULT);

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks see of the transfer; they set `stop` when they end it.
struct Transfer {
    const Request& request;
    const std::atomic<bool>& cancelled;
    QByteArray body = {};
    qint64 headBytes = 0; // of every answer, interim ones and redirects included
    int headLines = 0;
    bool inHead = false; // between an answer's status line and the blank line after its headers
    bool bodyStarted = false;
    std::optional<QByteArray> contentLength = {};
    bool transferEncoding = false;
    std::optional<Error> stop = {};
};

bool isDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Line by line: libcurl parses the head; this bounds it and refuses the framings it would let by
// (a repeated or malformed length, a length beside chunks, folded lines).
std::optional<Error> headLine(Transfer& t, QByteArrayView line) {
    t.headBytes += line.size();
    if (t.headBytes > kMaxHeadBytes) {
        return Error::headersTooLarge(kMaxHeadBytes);
    }
    if (++t.headLines > kMaxHeadLines) {
        return Error::tooManyHeaders(kMaxHeadLines);
    }
    if (!t.inHead) { // the status line of the next answer
        t.inHead = true;
        t.contentLength.reset();
        t.transferEncoding = false;
        return std::nullopt;
    }
    const QByteArray content = line.toByteArray().trimmed();
    if (content.isEmpty()) {
        t.inHead = false;
        return t.contentLength && t.transferEncoding ? std::optional(Error::notHttp()) : std::nullopt;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        return Error::notHttp();
    }
    const qsizetype colon = content.indexOf(':');
    const QByteArray name = content.left(std::max<qsizetype>(colon, 0)).trimmed().toLower();
    const QByteArray value = content.mid(colon + 1).trimmed();
    if (name == "content-length") {
        if (!isDigits(value) || (t.contentLength && *t.contentLength != value)) {
            return Error::notHttp();
        }
        t.contentLength = value;
    } else if (name == "transfer-encoding") {
        t.transferEncoding = true;
    }
    return std::nullopt;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.stop = headLine(t, QByteArrayView(data, qsizetype(size * count)));
    return t.stop ? 0 : size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const qsizetype bytes = qsizetype(size * count);
    if (t.body.size() + bytes > t.request.maxBodyBytes) {
        t.stop = Error::bodyTooLarge(t.request.maxBodyBytes);
        return 0;
    }
    if (!t.bodyStarted) {
        // Room for all of it at once, so it is never copied as it grows; the pages it does not
        // fill are never touched. The length was checked against the cap.
        t.body.reserve(qsizetype(t.contentLength
                                     ? std::min(t.contentLength->toLongLong(), t.request.maxBodyBytes)
                                     : t.request.maxBodyBytes));
    }
    t.bodyStarted = true;
    t.body.append(data, bytes);
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled ? 1 : 0;
}

QString hostAndPort(const QUrl& url) {
    return url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

QString certificateReason(long verifyResult, const char* curlText) {
    // libcurl checks the name itself, after the chain, and tells it only in its text.
    if (QByteArrayView(curlText).contains("target host name")) {
        return QStringLiteral("он выдан для другого имени сервера");
    }
    switch (verifyResult) {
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
        return QString::fromUtf8(curlText);
    }
}

// The system's bundle with the extra authorities after it: a blob of its own would take the
// bundle's place.
QByteArray caBlob(const char* systemBundle, const QByteArray& extraPem) {
    QFile file(QString::fromLocal8Bit(systemBundle ? systemBundle : ""));
    QByteArray blob = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return blob + '\n' + extraPem;
}

void trust(CURL* easy, const Request& request) {
    char* systemBundle = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle);
    if (!request.extraCaPem.isEmpty()) {
        QByteArray blob = caBlob(systemBundle, request.extraCaPem);
        curl_blob data{blob.data(), size_t(blob.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &data);
    } else if (systemBundle && !QFile::exists(QString::fromLocal8Bit(systemBundle))) {
        // A store of hashed certificates only: the default directory holds the roots.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    }
}

Error failure(CURL* easy, CURLcode code, const Transfer& t, const char* text) {
    const QUrl& url = t.request.url;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Error::timedOut(t.request.deadlineMs);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Error::hostNotFound(url.host());
    case CURLE_COULDNT_CONNECT:
        return Error::couldNotConnect(hostAndPort(url));
    case CURLE_SSL_CONNECT_ERROR:
        return Error::noSecureConnection(hostAndPort(url));
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = X509_V_OK;
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return Error::untrusted(certificateReason(verifyResult, text));
    }
    case CURLE_SSL_CACERT_BADFILE:
        return Error::untrusted(QStringLiteral("системные сертификаты не читаются"));
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        return Error::cutShort();
    case CURLE_RECV_ERROR:
        // libcurl's refusal of a bad chunk is a receive error too.
        return QByteArrayView(text).contains("chunk") ? Error::notHttp() : Error::cutShort();
    case CURLE_TOO_MANY_REDIRECTS:
        return Error::tooManyRedirects(kMaxRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL: {
        long redirects = 0;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
        return redirects > 0 ? Error::insecureRedirect() : Error::notHttp();
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Error::notHttp();
    case CURLE_FILESIZE_EXCEEDED:
        return Error::bodyTooLarge(t.request.maxBodyBytes);
    case CURLE_OUT_OF_MEMORY:
        // libcurl's answer to a header line past its own cap, which never reaches onHeader.
        return t.bodyStarted ? Error::failed(QString::fromUtf8(text))
                             : Error::headerLineTooLong(kMaxHeadLineBytes);
    default:
        return Error::failed(QString::fromUtf8(*text ? text : curl_easy_strerror(code)));
    }
}

Response response(CURL* easy, Transfer& t) {
    Response r;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    curl_header* previous = nullptr;
    while (curl_header* h = curl_easy_nextheader(easy, CURLH_HEADER, -1, previous)) {
        r.headers.append({QByteArray(h->name), QByteArray(h->value)});
        previous = h;
    }
    r.body = std::move(t.body);
    return r;
}

} // namespace

Outcome transfer(const Request& request, const std::atomic<bool>& cancelled) {
    if (kGlobalInit != CURLE_OK) {
        return Error::failed(QString::fromUtf8(curl_easy_strerror(kGlobalInit)));
    }
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy) {
        return Error::failed(QStringLiteral("libcurl не запустился"));
    }
    CURL* h = easy.get();
    Transfer t{request, cancelled};
    char text[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toEncoded();
    const bool secure = request.url.scheme() == u"https";

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, text);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // worker threads: time-outs without SIGALRM
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.deadlineMs));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    trust(h, request);

    // libcurl's own "Expect: 100-continue" on a large body would wait for an interim answer first.
    const std::unique_ptr<curl_slist, ListCleanup> headers(curl_slist_append(nullptr, "Expect:"));
    for (const Header& header : request.headers) {
        curl_slist_append(headers.get(), QByteArray(header.first + ": " + header.second).constData());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
    }
    if (request.cookies) {
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // the engine on, nothing read from disk
        curl_easy_setopt(h, CURLOPT_SHARE, request.cookies->handle());
    }

    const CURLcode code = curl_easy_perform(h);
    if (t.stop) {
        return *t.stop;
    }
    if (code != CURLE_OK) {
        return failure(h, code, t, text);
    }
    if (t.inHead) {
        return Error::cutShort(); // the connection closed before the head ended
    }
    return response(h, t);
}

} // namespace Http
