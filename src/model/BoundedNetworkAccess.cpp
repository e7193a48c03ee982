/*
 * Gives the access manager its own HTTP/1.1 client for http and https, one that caps the size of a
 * response head and passes the body on as it arrives. createRequest() copies the outgoing body and
 * hands it to an HttpReply, which opens a socket from the event loop, writes the request and feeds
 * the received bytes through a small state machine into the buffer the caller reads. Redirects are
 * followed inside the same reply on a fresh socket, and cookies go through the manager's jar. Each
 * outcome ends in end(), which acts once and sets m_done, the flag the other steps check before
 * going on.
 */
#include "model/BoundedNetworkAccess.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPair>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The dynamic property that carries the mark from HttpReply, a type local to this file, to
// headTooLarge(), which sees a plain QNetworkReply.
const char kHeadTooLargeProperty[] = "headTooLarge";
constexpr int kMaxRedirects = 20;
// A chunk-size line is a few hex digits and perhaps an extension; more is no HTTP.
constexpr qsizetype kMaxChunkLine = 4096;
// What the socket holds before it is taken: it stops reading from the connection while full.
constexpr qint64 kSocketBufferBytes = 256 * 1024;

// A parsed response head. Since repeats are joined under the first spelling of a name, field() can
// stop at its first match.
struct Head {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> fields; // names as sent, in order, repeats joined
};

// The end of the head (after its empty line) in `bytes`, or -1 while it has not come.
qsizetype headEnd(const QByteArray& bytes) {
    // An empty line may end in LF or CRLF. For "HTTP/1.1 200 OK\r\n\r\n" the first LF is at 16,
    // the next two bytes are CR and LF, and the result is 19, the first byte of the body.
    for (qsizetype lf = bytes.indexOf('\n'); lf >= 0; lf = bytes.indexOf('\n', lf + 1)) {
        const qsizetype next = lf + 1;
        if (next < bytes.size() && bytes.at(next) == '\n') {
            return next + 1;
        }
        if (next + 1 < bytes.size() && bytes.at(next) == '\r' && bytes.at(next + 1) == '\n') {
            return next + 2;
        }
    }
    return -1;
}

std::optional<Head> parseHead(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    const QList<QByteArray> status = lines.value(0).split(' ');
    // The size check comes before at(1), which needs a second element; value(0) gives an empty
    // array instead of failing on an empty list.
    if (!status.value(0).startsWith("HTTP/1.") || status.size() < 2 || status.at(1).size() != 3) {
        return std::nullopt;
    }
    bool ok = false;
    Head head;
    head.status = status.at(1).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    // Cuts by position because the reason may itself hold spaces: in "HTTP/1.1 404 Not Found" the
    // cut is at 8 + 1 + 3 = 12, and trimming " Not Found" leaves the text.
    head.reason = lines.value(0).mid(status.at(0).size() + 1 + 3).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Passes over lines with no colon or with nothing before it, among them the empty ones
        // that close the head.
        if (line.isEmpty() || colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        const auto same = std::find_if(head.fields.begin(), head.fields.end(), [&](const auto& field) {
            return field.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same == head.fields.end()) {
            head.fields.append({name, value});
        } else {
            // Set-Cookie values are kept apart by a newline, since a cookie's expiry date contains
            // a comma; QNetworkCookie::parseCookies() splits at newlines. Other repeats become one
            // comma-separated list.
            same->second += (name.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
        }
    }
    return head;
}

// An absent field and an empty one both come back as an empty array, so callers can't tell them
// apart.
QByteArray field(const Head& head, const char* name) {
    for (const auto& [key, value] : head.fields) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// One HTTP/1.1 exchange per connection, read as it arrives.
class HttpReply : public QNetworkReply {
public:
    HttpReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation op,
              const QNetworkRequest& request, QByteArray method, QByteArray body)
        : QNetworkReply(manager)
        , m_manager(manager)
        , m_method(std::move(method))
        , m_body(std::move(body)) {
        setRequest(request);
        setOperation(op);
        setUrl(request.url());
        // Unbuffered keeps QIODevice from holding a second copy; m_buffer is the one store the
        // reader drains.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Started once the caller has connected to the reply's signals.
        QTimer::singleShot(0, this, [this] { connectTo(url()); });
    }

    // Works in each state: before the socket exists, during the exchange, and after the end, when
    // end() ignores the call. Its signals are emitted before it returns.
    void abort() override {
        fail(OperationCanceledError, QCoreApplication::translate("QNetworkReply", "Operation canceled"));
    }

    // The base class adds what QIODevice itself holds, such as bytes put back by ungetChar().
    qint64 bytesAvailable() const override { return m_buffer.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_buffer.isEmpty()) {
            // 0 means nothing has come yet, -1 that nothing more will. Bytes still buffered when
            // the reply ends stay readable, because the buffer is looked at before m_done.
            return m_done ? -1 : 0;
        }
        const qint64 count = std::min<qint64>(maxSize, m_buffer.size());
        std::memcpy(data, m_buffer.constData(), static_cast<size_t>(count));
        m_buffer.remove(0, count);
        return count;
    }

private:
    // The part of the response that process() expects next. Head leads to Length, UntilClose or
    // ChunkSize; a chunked body then cycles through ChunkSize, ChunkData and ChunkEnd until a zero
    // size leads to Trailer.
    enum class Part { Head, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer };

    // Opens a fresh connection for the first request or a redirect. The m_done check covers an
    // abort() made before the timer fired or from a slot on redirected().
    void connectTo(const QUrl& target) {
        if (m_done) {
            return;
        }
        if (m_socket) {
            // Disconnected first, so that aborting the old socket doesn't reach closed() and end
            // the reply. deleteLater() is needed because a redirect arrives here from inside that
            // socket's own readyRead handler.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_socket = new QSslSocket(this);
        m_socket->setReadBufferSize(kSocketBufferBytes);
        // Drops what is left of the redirecting answer, such as its body, so that it isn't parsed
        // as the head of the next one.
        m_in.clear();
        m_part = Part::Head;
        const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        const auto port = static_cast<quint16>(target.port(tls ? 443 : 80));
        connect(m_socket, &QSslSocket::readyRead, this, [this] { received(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) { socketFailed(error); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { closed(); });
        if (tls) {
            m_socket->setSslConfiguration(request().sslConfiguration());
            connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
                // Kept for socketFailed(), which can then name the certificate problem instead of
                // a general handshake error.
                m_sslErrors = errors;
                Q_EMIT sslErrors(errors);
            });
            // With TLS the request waits for encrypted(); connected() comes before the handshake
            // is finished.
            connect(m_socket, &QSslSocket::encrypted, this, [this] { sendRequest(); });
            m_socket->connectToHostEncrypted(target.host(), port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this, [this] { sendRequest(); });
            m_socket->connectToHost(target.host(), port);
        }
    }

    void sendRequest() {
        // redirect() sets the reply's URL before it connects, so url() is the current hop, not the
        // address first asked for.
        const QUrl& target = url();
        // As Qt's own HTTP client: "." and ".." resolved, doubled separators dropped.
        QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                                           QUrl::NormalizePathSegments);
        if (path.isEmpty()) {
            path = "/";
        }
        QByteArray host = QUrl::toAce(target.host());
        // A host with colons is an IPv6 address; the brackets keep its colons apart from the one
        // before a port.
        if (host.contains(':')) {
            host = '[' + host + ']';
        }
        const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // The port is named just when it differs from the scheme's default: 8443 on https gives
        // "host:8443", while 443 adds nothing.
        if (target.port() != -1 && target.port() != (tls ? 443 : 80)) {
            host += ':' + QByteArray::number(target.port());
        }
        QByteArray head = m_method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray& name : request().rawHeaderList()) {
            // These three are written by this function itself; copying the caller's as well would
            // send them twice.
            if (name.compare("host", Qt::CaseInsensitive) == 0 ||
                name.compare("content-length", Qt::CaseInsensitive) == 0 ||
                name.compare("connection", Qt::CaseInsensitive) == 0) {
                continue;
            }
            head += name + ": " + request().rawHeader(name) + "\r\n";
        }
        // The jar is asked again on every hop, so cookies set by a redirecting answer go out with
        // the request that follows it, if they match its address.
        if (QNetworkCookieJar* jar = m_manager ? m_manager->cookieJar() : nullptr) {
            QList<QByteArray> pairs;
            for (const QNetworkCookie& cookie : jar->cookiesForUrl(target)) {
                pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
            }
            if (!pairs.isEmpty()) {
                head += "Cookie: " + pairs.join("; ") + "\r\n";
            }
        }
        // A POST or PUT states its length even when it is 0, so that the server doesn't have to
        // guess whether a body follows. A GET without a body sends no such header.
        if (!m_body.isEmpty() || m_method == "POST" || m_method == "PUT") {
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        }
        // Asks the server to close after its answer; a body with no stated length ends that way.
        head += "Connection: close\r\n\r\n";
        m_socket->write(head + m_body);
    }

    void received() {
        // m_socket is read anew on each pass because process() may replace it on a redirect.
        // Reader slots run inside process() too and may abort the reply, hence the m_done check.
        while (!m_done && m_socket && m_socket->bytesAvailable() > 0) {
            m_in += m_socket->read(kSocketBufferBytes);
            process();
        }
    }

    // Takes what it can from m_in.
    void process() {
        // One batch of bytes can hold several parts, so the loop runs until a part lacks input or
        // the reply ends. For "5\r\nhello\r\n0\r\n\r\n" it takes size 5, delivers "hello", takes
        // the empty line after it, reads size 0 and completes at the empty trailer line.
        while (!m_done) {
            switch (m_part) {
            case Part::Head:
                if (!takeHead()) {
                    return;
                }
                break;
            case Part::Length:
            case Part::ChunkData: {
                if (m_in.isEmpty()) {
                    return;
                }
                // Never takes more than the body or chunk has left; what follows a chunk stays in
                // m_in for the next part.
                const qint64 count = std::min<qint64>(m_remaining, m_in.size());
                // The reader may abort in here. The lines below then only adjust counters,
                // complete() does nothing, and the loop stops at m_done.
                deliver(m_in.left(count));
                m_in.remove(0, count);
                m_remaining -= count;
                if (m_remaining == 0) {
                    if (m_part == Part::Length) {
                        complete();
                        return;
                    }
                    m_part = Part::ChunkEnd;
                }
                break;
            }
            case Part::UntilClose:
                if (!m_in.isEmpty()) {
                    deliver(m_in);
                    m_in.clear();
                }
                return;
            case Part::ChunkSize: {
                const std::optional<QByteArray> line = takeLine(kMaxChunkLine);
                if (!line) {
                    return;
                }
                bool ok = false;
                // The size is hexadecimal and anything after a semicolon is ignored: "1a;x=y"
                // gives 26. An empty or non-hex size fails the reply.
                const qint64 size = line->split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    protocolFailure();
                    return;
                }
                m_remaining = size;
                m_part = size == 0 ? Part::Trailer : Part::ChunkData;
                break;
            }
            case Part::ChunkEnd: {
                const std::optional<QByteArray> line = takeLine(kMaxChunkLine);
                if (!line) {
                    return;
                }
                if (!line->isEmpty()) {
                    protocolFailure();
                    return;
                }
                m_part = Part::ChunkSize;
                break;
            }
            case Part::Trailer: {
                const std::optional<QByteArray> line = takeLine(BoundedNetworkAccess::kMaxHeadBytes);
                if (!line) {
                    return;
                }
                // Trailer fields are read and dropped; the empty line after them, or straight
                // after the zero size, ends the body.
                if (line->isEmpty()) {
                    complete();
                    return;
                }
                break;
            }
            }
        }
    }

    // The next line of m_in without its line end; none while it has not come. A longer line than
    // `limit` ends the reply.
    std::optional<QByteArray> takeLine(qsizetype limit) {
        const qsizetype lf = m_in.indexOf('\n');
        // No line can also mean that the reply has just failed, so callers return without trying
        // again.
        if (lf < 0) {
            if (m_in.size() > limit) {
                protocolFailure();
            }
            return std::nullopt;
        }
        QByteArray line = m_in.left(lf);
        m_in.remove(0, lf + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        return line;
    }

    // The status line and headers, once they are all in; false while they are not (or the reply ended).
    bool takeHead() {
        const qsizetype end = headEnd(m_in);
        // Both cases are needed: an unfinished head is measured by all that has come, a finished
        // one by its own length, so that body bytes received with it don't count against the
        // limit.
        if (end < 0 ? m_in.size() > BoundedNetworkAccess::kMaxHeadBytes
                    : end > BoundedNetworkAccess::kMaxHeadBytes) {
            // Set before fail(), whose signals may lead a slot to ask headTooLarge() at once.
            setProperty(kHeadTooLargeProperty, true);
            fail(ProtocolFailure, QStringLiteral("HTTP headers too large"));
            return false;
        }
        if (end < 0) {
            return false;
        }
        const std::optional<Head> head = parseHead(m_in.left(end));
        m_in.remove(0, end);
        if (!head) {
            protocolFailure();
            return false;
        }
        if (head->status >= 100 && head->status < 200) {
            // m_part is still Head, so process() parses the next head from the same buffer.
            return true; // an interim answer: the real one follows
        }
        // Done before the redirect branch, while url() is still the address that answered, so that
        // cookies are filed under the right host.
        storeCookies(*head);
        if ((head->status == 301 || head->status == 302 || head->status == 303 || head->status == 307 ||
             head->status == 308) &&
            !field(*head, "location").isEmpty()) {
            redirect(*head);
            // False makes process() return: by now connectTo() has reset the state for a new
            // socket, or the reply has failed. A redirect status without a Location goes on below
            // as an ordinary answer.
            return false;
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head->status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head->reason));
        for (const auto& [name, value] : head->fields) {
            setRawHeader(name, value);
        }
        Q_EMIT metaDataChanged();
        if (m_done) {
            return false; // the reader stopped it
        }
        // These answers carry no body even if they state a length, as a HEAD answer may; waiting
        // for one would end in a closed-connection error.
        const bool noBody = m_method == "HEAD" || head->status == 204 || head->status == 304;
        bool declared = false;
        const qint64 length = field(*head, "content-length").toLongLong(&declared);
        if (noBody || (declared && length == 0)) {
            complete();
            return false;
        }
        // Asked before a positive Content-Length, so chunked framing wins when both are present.
        // With neither, the body runs until the connection closes.
        if (field(*head, "transfer-encoding").toLower().contains("chunked")) {
            m_part = Part::ChunkSize;
        } else if (declared && length > 0) {
            m_part = Part::Length;
            m_remaining = length;
        } else {
            m_part = Part::UntilClose;
        }
        return true;
    }

    void storeCookies(const Head& head) {
        const QByteArray cookies = field(head, "set-cookie");
        if (QNetworkCookieJar* jar = m_manager ? m_manager->cookieJar() : nullptr;
            jar && !cookies.isEmpty()) {
            jar->setCookiesFromUrl(QNetworkCookie::parseCookies(cookies), url());
        }
    }

    void redirect(const Head& head) {
        const QUrl target = url().resolved(QUrl::fromEncoded(field(head, "location")));
        // Counted over the whole reply: 20 redirects are followed and the 21st fails.
        if (++m_redirects > kMaxRedirects) {
            fail(TooManyRedirectsError,
                 QCoreApplication::translate("QHttpNetworkConnection", "Too many redirects"));
            return;
        }
        const QString scheme = target.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            fail(ProtocolUnknownError,
                 QCoreApplication::translate("QHttpNetworkConnection", "Unknown protocol specified"));
            return;
        }
        if (url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            scheme == QLatin1String("http")) {
            fail(InsecureRedirectError,
                 QCoreApplication::translate("QHttpNetworkConnection", "Insecure redirect"));
            return;
        }
        // As browsers do: a POST answered by 301, 302 or 303 is followed by a GET without its body.
        if (head.status == 303 || ((head.status == 301 || head.status == 302) && m_method == "POST")) {
            m_method = "GET";
            m_body.clear();
        }
        setUrl(target);
        Q_EMIT redirected(target);
        connectTo(target);
    }

    void deliver(const QByteArray& bytes) {
        // Appended before the signal, so that a slot on readyRead() finds the bytes.
        m_buffer += bytes;
        Q_EMIT readyRead();
    }

    void socketFailed(QAbstractSocket::SocketError error) {
        // A close by the server is not yet a failure: closed() decides by the part reached, as it
        // may be the regular end of a body.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        if (error == QAbstractSocket::SslHandshakeFailedError) {
            const QString reason =
                m_sslErrors.isEmpty() ? m_socket->errorString() : m_sslErrors.first().errorString();
            fail(SslHandshakeFailedError,
                 QCoreApplication::translate("QHttpNetworkConnection", "SSL handshake failed") +
                     QStringLiteral(": ") + reason);
            return;
        }
        fail(replyError(error), m_socket->errorString());
    }

    void closed() {
        if (m_done || !m_socket) {
            return;
        }
        // Bytes can still wait in the socket when the connection closes, and they may complete the
        // reply, so they are taken before the outcome is judged.
        if (m_socket->bytesAvailable() > 0) {
            received();
        }
        if (m_done) {
            return;
        }
        // Just a body without a stated length may end by the close. In the other parts something
        // is still due, so the answer was cut short.
        if (m_part == Part::UntilClose) {
            complete();
            return;
        }
        fail(RemoteHostClosedError,
             QCoreApplication::translate("QHttpNetworkConnection", "Connection closed"));
    }

    void protocolFailure() {
        fail(ProtocolFailure, QCoreApplication::translate("QHttpNetworkConnection", "Invalid HTTP response"));
    }

    void complete() { end(std::nullopt); }

    void fail(NetworkError code, const QString& text) { end(QPair<NetworkError, QString>{code, text}); }

    void end(const std::optional<QPair<NetworkError, QString>>& error) {
        if (m_done) {
            return;
        }
        // Set before anything is emitted, so that a slot calling abort() doesn't run the ending
        // twice.
        m_done = true;
        if (m_socket) {
            // Disconnected before the abort, whose own signals would otherwise come back to
            // closed().
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (error) {
            setError(error->first, error->second);
        }
        // The error and the finished state are in place before the signals, so slots see the final
        // state. finished() comes last.
        setFinished(true);
        if (error) {
            Q_EMIT errorOccurred(error->first);
        }
        Q_EMIT readChannelFinished();
        Q_EMIT finished();
    }

    QNetworkAccessManager* m_manager;
    QByteArray m_method;
    QByteArray m_body;
    QSslSocket* m_socket = nullptr;
    QList<QSslError> m_sslErrors;
    QByteArray m_in;     // received, not yet taken
    QByteArray m_buffer; // the body's bytes for the reader
    Part m_part = Part::Head;
    // Bytes still due of the body in Length, or of the current chunk in ChunkData; unused in the
    // other parts.
    qint64 m_remaining = 0;
    int m_redirects = 0;
    bool m_done = false;
};

// The verb for the request line. A custom operation takes it from the request's attribute, and an
// unknown one falls back to GET.
QByteArray methodOf(QNetworkAccessManager::Operation op, const QNetworkRequest& request) {
    switch (op) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    case QNetworkAccessManager::CustomOperation:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return "GET";
}

} // namespace

// False also for replies that never had the mark set, since an absent property converts to false.
bool BoundedNetworkAccess::headTooLarge(const QNetworkReply& reply) {
    return reply.property(kHeadTooLargeProperty).toBool();
}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData) {
    const QString scheme = request.url().scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Other schemes keep Qt's own handling, without the limit on the head.
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    // Read whole and at once: the length is needed for the header and a 307 or 308 sends the body
    // again. The device must therefore be open with all its data available at this call.
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new HttpReply(this, op, request, methodOf(op, request), body);
}
