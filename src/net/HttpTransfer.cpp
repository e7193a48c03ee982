#include "net/HttpTransfer.h"

#include "model/TlsTrust.h"
#include "net/ConnectionBytes.h"
#include "net/CookieJar.h"
#include "net/HttpFailure.h"
#include "net/ProxyRoute.h"

#include <QFile>

#include <memory>
#include <optional>

#include <curl/curl.h>
#include <unistd.h>

namespace Http {

static_assert(kMaxHeadLineBytes == CURL_MAX_HTTP_HEADER);

namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks see of the transfer; they set `stop` when they end it.
struct Transfer {
    const Request& request;
    Stops stops;
    QByteArray body = {};
    qint64 headBytes = 0; // of every answer, interim ones and redirects included
    int headLines = 0;
    bool inHead = false; // between an answer's status line and the blank line after its headers
    bool bodyStarted = false;
    std::optional<QByteArray> contentLength = {};
    bool transferEncoding = false;
    std::optional<Error> stop = {};
    int status = 0;        // of the answer whose head is being read
    bool location = false; // that head names a place to go: libcurl follows it and drops its body
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection libcurl reads now
    qint64 readBeforeSocket = 0;            // head and body bytes of the connections before it
    // A followed redirect's body, which libcurl reads and drops: from `drainFrom` bytes of the
    // connection while `draining`, then, once the next answer begins, in `drained`.
    bool draining = false;
    qint64 drainFrom = 0;
    qint64 drained = 0;
    bool heard = false; // a byte came on some connection
    int readyHops = 0;  // requests whose connection was made, its proxy and handshakes included
};

// What a connection may bring beyond its heads and bodies: TLS records, chunk sizes, a proxy's
// handshake. Past it, and past the answer itself, the peer sends what no answer holds, such as a
// chunk extension without end, which libcurl reads over without a word.
constexpr qint64 kMaxFramingBytes = 1 << 20;

// Head and body bytes of the answers on the connection libcurl reads now, dropped bodies included.
qint64 answeredOnSocket(const Transfer& t) {
    return t.headBytes + t.body.size() - t.readBeforeSocket + t.drained;
}

// A hostile stream shows as framing past its bound, or as a redirect's body past the body cap.
std::optional<Error> framingTooLarge(const Transfer& t) {
    if (t.socket == CURL_SOCKET_BAD) {
        return std::nullopt;
    }
    // Only what libcurl read: a fast peer fills the kernel's queue well ahead of it.
    const qint64 read = bytesReadFrom(t.socket);
    if (t.draining) {
        return read - t.drainFrom > t.request.maxBodyBytes
                   ? std::optional(Error::bodyTooLarge(t.request.maxBodyBytes))
                   : std::nullopt;
    }
    const qint64 answered = answeredOnSocket(t);
    const qint64 framing = read - answered;
    return framing > kMaxFramingBytes && framing > answered ? std::optional(Error::notHttp()) : std::nullopt;
}

bool isDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "HTTP/1.1 101 Switching Protocols" → "101".
QByteArray statusCode(QByteArrayView statusLine) {
    const qsizetype space = statusLine.indexOf(' ');
    return space < 0 ? QByteArray() : statusLine.toByteArray().mid(space + 1, 3);
}

// Line by line: libcurl parses the head; this bounds it and refuses the framings it would let by
// (a repeated or malformed length, a length beside chunks, folded lines, a switch of protocols no
// request of ours asks for). Only a status line begins an answer; after a whole head, lines that
// are not one are the body's trailer fields.
std::optional<Error> headLine(Transfer& t, QByteArrayView line) {
    t.headBytes += line.size();
    if (t.headBytes > kMaxHeadBytes) {
        return Error::headersTooLarge(kMaxHeadBytes);
    }
    if (++t.headLines > kMaxHeadLines) {
        return Error::tooManyHeaders(kMaxHeadLines);
    }
    if (!t.inHead) {
        if (!line.startsWith("HTTP/")) {
            return std::nullopt; // a trailer field, or the blank line after them
        }
        if (statusCode(line) == "101") {
            return Error::notHttp();
        }
        if (t.draining) {
            // The dropped body, and perhaps the start of this answer read with its end: a little
            // more than the body, which the framing bound can spare.
            t.drained += std::max<qint64>(0, bytesReadFrom(t.socket) - t.drainFrom);
            t.draining = false;
        }
        t.inHead = true;
        t.status = statusCode(line).toInt();
        t.location = false;
        t.contentLength.reset();
        t.transferEncoding = false;
        return std::nullopt;
    }
    const QByteArray content = line.toByteArray().trimmed();
    if (content.isEmpty()) {
        t.inHead = false;
        if (t.status >= 300 && t.status < 400 && t.location && t.socket != CURL_SOCKET_BAD) {
            t.draining = true;
            t.drainFrom = bytesReadFrom(t.socket);
        }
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
    } else if (name == "location") {
        t.location = true;
    }
    return std::nullopt;
}

// Only counts and checks: the headers themselves are read from libcurl once the transfer ends.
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
    auto& t = *static_cast<Transfer*>(user);
    if (std::optional<Error> error = framingTooLarge(t)) {
        t.stop = error;
        return 1;
    }
    return t.stops.cancelled || t.stops.closing ? 1 : 0;
}

int onSocketOpened(void* user, curl_socket_t socket, curlsocktype) {
    auto& t = *static_cast<Transfer*>(user);
    t.socket = socket;
    t.readBeforeSocket = t.headBytes + t.body.size();
    t.draining = false;
    t.drained = 0;
    return CURL_SOCKOPT_OK;
}

int onRequestReady(void* user, char*, char*, int, int) {
    ++static_cast<Transfer*>(user)->readyHops;
    return CURL_PREREQFUNC_OK;
}

int onSocketClosing(void* user, curl_socket_t socket) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.socket == socket) {
        t.heard = t.heard || bytesReadFrom(socket) > 0;
        t.socket = CURL_SOCKET_BAD; // its number may soon be another's
    }
    return close(socket);
}

// The system's store, as mail reads it too; extra authorities go in a blob with the bundle's,
// since a blob of its own would take the bundle's place. An https:// proxy is trusted alike.
void trust(CURL* easy, const Request& request) {
    const SystemStore store = systemStore();
    const QByteArray folders = QFile::encodeName(store.folders.join(QLatin1Char(':')));
    const char* capath = folders.isEmpty() ? nullptr : folders.constData();
    curl_easy_setopt(easy, CURLOPT_CAPATH, capath);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, capath);
    QFile bundle(store.file);
    const bool readable = bundle.open(QIODevice::ReadOnly); // a link to a missing file is no bundle
    if (!request.extraCaPem.isEmpty()) {
        QByteArray blob = (readable ? bundle.readAll() : QByteArray()) + '\n' + request.extraCaPem;
        curl_blob data{blob.data(), size_t(blob.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &data);
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &data);
    } else {
        const QByteArray file = QFile::encodeName(store.file);
        curl_easy_setopt(easy, CURLOPT_CAINFO, readable ? file.constData() : nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, readable ? file.constData() : nullptr);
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

Outcome transfer(const Request& request, QDeadlineTimer deadline, Stops stops) {
    // Past already (libcurl would take 0 for no time-out at all), or never (-1).
    const qint64 remainingMs = deadline.remainingTime();
    if (remainingMs == 0) {
        return Error::timedOut(request.deadlineMs);
    }
    if (stops.cancelled || stops.closing) {
        return Error::failed(QStringLiteral("запрос прерван"));
    }
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy) {
        return Error::failed(QStringLiteral("libcurl не запустился"));
    }
    CURL* h = easy.get();
    Transfer t{request, stops};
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
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(remainingMs, 0)));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &onSocketOpened);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &t);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &onSocketClosing);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onRequestReady);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    trust(h, request);
    // libcurl is handed the route's rules, not its outcome: it reads the proxy variable of each
    // hop's scheme itself, as it would for a first request there, and goes direct to what the list
    // names. An address it would refuse is refused here, before anything is sent.
    if (const std::optional<Proxy> proxy = proxyFor(request.url); proxy && proxy->address.isEmpty()) {
        return Error::proxyUnreadable(proxy->name, QString::fromLatin1(proxy->variable));
    }
    const QByteArray direct = directList();
    curl_easy_setopt(h, CURLOPT_NOPROXY, direct.constData());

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
    if (t.socket != CURL_SOCKET_BAD) {
        t.heard = t.heard || bytesReadFrom(t.socket) > 0;
    }
    if (t.stop) {
        return *t.stop;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return Error::failed(QStringLiteral("запрос прерван")); // the caller gone, or the application ending
    }
    // The hop that failed, or answered: the first request's, or the last redirect's.
    char* reached = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &reached);
    const QUrl hop = reached && *reached ? QUrl(QString::fromUtf8(reached)) : request.url;
    const std::optional<Proxy> proxy = proxyFor(hop);
    if (code != CURLE_OK) {
        Failed failed;
        failed.code = code;
        failed.hop = hop;
        failed.proxy = proxy;
        failed.deadlineMs = request.deadlineMs;
        failed.maxBodyBytes = request.maxBodyBytes;
        failed.detail = QString::fromUtf8(*text ? text : curl_easy_strerror(code));
        failed.heard = t.heard;
        failed.bodyStarted = t.bodyStarted;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &failed.redirects);
        failed.hopReady = t.readyHops > failed.redirects;
        curl_easy_getinfo(h, CURLINFO_PROXY_ERROR, &failed.proxyError);
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &failed.connectCode);
        curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &failed.verifyResult);
        curl_easy_getinfo(h, CURLINFO_PROXY_SSL_VERIFYRESULT, &failed.proxyVerifyResult);
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &failed.socketError);
        return failure(failed);
    }
    if (t.inHead) {
        return Error::cutShort(); // the connection closed before the head ended
    }
    Response answer = response(h, t);
    if (proxy && proxy->kind != Proxy::Kind::Socks && answer.status == 407) {
        return Error::proxyNeedsLogin(proxy->name); // a plain request's proxy answers for itself
    }
    return answer;
}

} // namespace Http
