/*
 * Turns each way a request can fail into an Error: a Kind for code to branch on and a Russian
 * message for people. `transfer`, its callbacks and `failure` pick the function and pass in the
 * names and limits; nothing here inspects the transfer or keeps state. Several functions share one
 * Kind, so only the message tells those cases apart. Messages start in lower case and end without
 * a full stop, because they continue a caller's sentence.
 */
#include "net/Http.h"

#include "model/SizeText.h"

namespace {

// The cast would turn a negative cap into a huge size, so `bytes` must be zero or more.
QString sizeText(qint64 bytes) {
    return SizeText::size(quint64(bytes));
}

// Whole seconds print as an integer, 60000 ms as "60 с". Other values keep up to six significant
// digits, and the point QString::number writes becomes a Russian comma: 1500 ms gives "1,5 с".
QString secondsText(int ms) {
    const QString number = ms % 1000 == 0 ? QString::number(ms / 1000)
                                          : QString::number(ms / 1000.0, 'g', 6).replace(u'.', u',');
    return number + QStringLiteral(" с");
}

} // namespace

namespace Http {

Error Error::couldNotConnect(const QString& hostAndPort) {
    return {Kind::CouldNotConnect,
            QStringLiteral("сервер ") + hostAndPort + QStringLiteral(" не принимает соединения")};
}

// Takes the host without a port, since the name lookup failed before a port mattered.
Error Error::hostNotFound(const QString& host) {
    return {Kind::CouldNotConnect, QStringLiteral("сервер ") + host + QStringLiteral(" не найден")};
}

Error Error::noSecureConnection(const QString& hostAndPort) {
    return {Kind::CouldNotConnect,
            QStringLiteral("не удалось установить защищённое соединение с ") + hostAndPort};
}

// `reason` follows the colon as a clause about the certificate, such as "он отозван".
Error Error::untrusted(const QString& reason) {
    return {Kind::Untrusted, QStringLiteral("сертификат сервера не принят: ") + reason};
}

// Callers pass the request's whole deadline, not the time that was left when the transfer began.
Error Error::timedOut(int deadlineMs) {
    return {Kind::TimedOut, QStringLiteral("сервер не ответил за ") + secondsText(deadlineMs)};
}

Error Error::cutShort() {
    return {Kind::CutShort, QStringLiteral("ответ сервера оборван — получен не целиком")};
}

Error Error::headersTooLarge(qint64 maxBytes) {
    return {Kind::HeadersTooLarge, QStringLiteral("заголовки ответа сервера больше ") + sizeText(maxBytes) +
                                       QStringLiteral(" — чтение прервано")};
}

// Status lines and the blank lines ending each head count too, so an answer may hit the limit with
// fewer real headers than the message says.
Error Error::tooManyHeaders(int maxLines) {
    return {Kind::HeadersTooLarge, QStringLiteral("в ответе сервера больше ") + QString::number(maxLines) +
                                       QStringLiteral(" заголовков — чтение прервано")};
}

Error Error::headerLineTooLong(qint64 maxBytes) {
    return {Kind::HeadersTooLarge, QStringLiteral("строка заголовка ответа сервера больше ") +
                                       sizeText(maxBytes) + QStringLiteral(" — чтение прервано")};
}

// An answer of exactly `maxBytes` is still accepted; the error needs at least one byte more.
Error Error::bodyTooLarge(qint64 maxBytes) {
    return {Kind::BodyTooLarge, QStringLiteral("ответ сервера больше ") + sizeText(maxBytes) +
                                    QStringLiteral(" — чтение прервано")};
}

Error Error::tooManyRedirects(int maxRedirects) {
    return {Kind::TooManyRedirects, QStringLiteral("сервер перенаправил запрос больше ") +
                                        QString::number(maxRedirects) + QStringLiteral(" раз")};
}

// Reached when libcurl refuses a protocol after at least one redirect; an https request may only
// be redirected to https.
Error Error::insecureRedirect() {
    return {Kind::InsecureRedirect, QStringLiteral("сервер перенаправил запрос на незащищённый адрес")};
}

Error Error::notHttp() {
    return {Kind::NotHttp, QStringLiteral("ответ сервера не по протоколу HTTP")};
}

Error Error::proxyNotFound(const QString& proxy) {
    return {Kind::ProxyUnreachable, QStringLiteral("прокси ") + proxy + QStringLiteral(" не найден")};
}

Error Error::proxyCouldNotConnect(const QString& proxy) {
    return {Kind::ProxyUnreachable,
            QStringLiteral("прокси ") + proxy + QStringLiteral(" не принимает соединения")};
}

// Covers both an HTTP proxy's 407 and the SOCKS login failures.
Error Error::proxyNeedsLogin(const QString& proxy) {
    return {Kind::ProxyRefused, QStringLiteral("прокси ") + proxy + QStringLiteral(" требует входа")};
}

Error Error::proxyRefused(const QString& proxy, int status) {
    return {Kind::ProxyRefused, QStringLiteral("прокси ") + proxy + QStringLiteral(" отказал (код ") +
                                    QString::number(status) + QLatin1Char(')')};
}

Error Error::proxyNotHttp(const QString& proxy) {
    return {Kind::ProxyNotHttp,
            QStringLiteral("ответ прокси ") + proxy + QStringLiteral(" не по протоколу HTTP")};
}

// Shares its Kind with proxyNotHttp, so code branching on ProxyNotHttp handles SOCKS proxies as
// well.
Error Error::proxyNotSocks(const QString& proxy) {
    return {Kind::ProxyNotHttp,
            QStringLiteral("ответ прокси ") + proxy + QStringLiteral(" не по протоколу SOCKS")};
}

Error Error::proxyNoSecureConnection(const QString& proxy) {
    return {Kind::ProxyUnreachable,
            QStringLiteral("не удалось установить защищённое соединение с прокси ") + proxy};
}

// The Kind is the same as for a server's certificate; only the wording names the proxy.
Error Error::proxyUntrusted(const QString& proxy, const QString& reason) {
    return {Kind::Untrusted,
            QStringLiteral("сертификат прокси ") + proxy + QStringLiteral(" не принят: ") + reason};
}

Error Error::proxyTimedOut(const QString& proxy, int deadlineMs) {
    return {Kind::TimedOut,
            QStringLiteral("прокси ") + proxy + QStringLiteral(" не ответил за ") + secondsText(deadlineMs)};
}

// Counted as a refusal because the proxy itself was reached and the onward connection failed.
Error Error::proxyCouldNotReach(const QString& proxy, const QString& server) {
    return {Kind::ProxyRefused,
            QStringLiteral("прокси ") + proxy + QStringLiteral(" не смог соединиться с сервером ") + server};
}

Error Error::proxyUnreadable(const QString& proxy, const QString& variable) {
    return {Kind::ProxyUnreachable, QStringLiteral("адрес прокси «") + proxy +
                                        QStringLiteral("» в переменной ") + variable +
                                        QStringLiteral(" не читается")};
}

// With no `detail` the message stays on one line, without a trailing line break.
Error Error::failed(const QString& reason, const QString& detail) {
    return {Kind::Failed, QStringLiteral("ошибка связи: ") + reason +
                              (detail.isEmpty() ? QString() : QLatin1Char('\n') + detail)};
}

} // namespace Http
