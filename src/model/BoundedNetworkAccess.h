#pragma once

// A network access manager whose HTTP and HTTPS replies bound what a server may send before its
// body: the status line and headers together are cut off at kMaxHeadBytes, and the reply ends with
// the header-size mark that readBounded reports as an answer over its cap. Each request has its own
// connection (HTTP/1.1, closed after the answer); cookies go through the manager's cookie jar and
// redirects are followed as the default policy does, never from HTTPS to HTTP.

#include <QNetworkAccessManager>

class QNetworkReply;

class BoundedNetworkAccess : public QNetworkAccessManager {
public:
    static constexpr qint64 kMaxHeadBytes = 256 * 1024;

    using QNetworkAccessManager::QNetworkAccessManager;

    // Whether the reply ended because its status line and headers passed kMaxHeadBytes.
    static bool headTooLarge(const QNetworkReply& reply);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
