#pragma once

// A company or sole trader by INN: name, KPP and OGRN from the tax service's company register,
// the legal address from a counterparty-information site. Both over HTTPS, asynchronously.

#include "model/Result.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace InnLookup {

struct Found {
    QString name; // the short name, or the full name when the register gives none
    QString fullName;
    std::optional<QString> kpp;
    std::optional<QString> ogrn;
    std::optional<QString> address;

    bool operator==(const Found&) const = default;
};

struct LookupError {
    enum class Kind { Network, BadInn, NotFound, Timeout, Captcha, Transport };
    Kind kind = Kind::Network;
    QString message; // shown to the user as it stands

    static LookupError network(const QString& text) { return {Kind::Network, text}; }
    static LookupError badInn();
    static LookupError notFound();
    // "ФНС не ответила за 20 секунд — …" with the deadline that ran out.
    static LookupError timeout(int deadlineMs);
    static LookupError captcha();
    // A request that got no answer: the network library's own text.
    static LookupError transport(const QString& text) { return {Kind::Transport, text}; }

    bool operator==(const LookupError&) const = default;
};

// The message of a search that was not created.
inline const QString kSearchNotCreated = QStringLiteral("ФНС недоступна (поиск не создан)");

struct Options {
    QUrl registerBase; // ends in "/"
    QUrl siteBase;     // ends in "/"
    int pollPauseMs = 800;
    int pollDeadlineMs = 20000;      // from the moment the search token arrives
    int requestTimeoutMs = 60000;    // each request, from start to end
    qint64 maxAnswerBytes = 8 << 20; // each answer's body, the register's and the page's
    // Certificate authorities trusted in addition to the system's (a test's own CA).
    QList<QSslCertificate> extraCaCertificates;
};

// Our two services, or the addresses in ZARNIK_INN_REGISTER_URL and ZARNIK_INN_PAGES_URL when set
// (a missing final "/" is added).
Options defaultOptions();

using Outcome = Result<Found, LookupError>;
using Done = std::function<void(const Outcome&)>;

// Starts a lookup of the INN as typed (only its digits count, decimal digits of any script read as
// 0-9). `done` runs once, later, on
// this thread. The returned object is a child of `context`; deleting it abandons the lookup
// and `done` is not called.
QObject* lookup(const QString& inn, QObject* context, Done done, const Options& options = defaultOptions());

} // namespace InnLookup
