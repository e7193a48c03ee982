// The INN lookup and the mail client against loopback TLS servers whose authority is trusted only
// through the system's certificate store, as on a user's machine: the probe runs in a private mount
// namespace whose /etc/ssl/certs holds the test's authority alone, and is given no extra one.

#include "HttpPeer.h"
#include "SmtpPeers.h"
#include "model/TlsTrust.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two minutes for one probe run. When it expires, probe() kills the child and returns a text that
// no test expects, so a hang shows up as a failed comparison instead of a stuck suite.
constexpr int kProbeDeadlineMs = 120000;

// Blocks until the program ends and is true only for a normal exit with code 0 within 60 seconds;
// a program that cannot be started also gives false. No event loop runs meanwhile, so it suits
// only commands that need nothing from this process. The probe, which talks to servers living
// here, goes through probe() instead.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    // Filled on failure too, so callers look at the result first. Trimming drops the newline
    // openssl prints after the hash, which would otherwise end up in the file names built from it.
    if (output) {
        *output = process.readAllStandardOutput().trimmed();
    }
    return ran;
}

// A folder where OpenSSL finds the authority only as the second certificate of its hash: the first
// file of the hash holds another authority of the same name.
bool makeSecondOfHash(const QString& folder, const QString& authority, const QString& other) {
    // The hash is computed from the certificate's subject name, so two authorities of one name
    // share it and are told apart by the number after the dot. With a hash of 1a2b3c4d, the other
    // authority becomes 1a2b3c4d.0 and the wanted one 1a2b3c4d.1. QFile::copy refuses to
    // overwrite, so a folder that already holds either name makes this return false.
    QByteArray hash;
    return run(QStringLiteral("openssl"),
               {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                QStringLiteral("-in"), authority},
               &hash) &&
           !hash.isEmpty() &&
           QFile::copy(other, QDir(folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".0"))) &&
           QFile::copy(authority, QDir(folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".1")));
}

// Authorities and store folders are made once for the suite and only read by the tests. Each test
// starts its own servers with certificates of one authority and runs the probe program against
// them, once for each way of installing the trusted authority.
class SystemTrustTest : public ::testing::Test {
protected:
    // The outcome is kept in two flags rather than asserted here; SetUp turns them into a failure
    // or a skip of each test. s_trusted and s_sameName are both made with the default name, which
    // is what gives them the same hash for makeSecondOfHash.
    static void SetUpTestSuite() {
        s_trusted = std::make_unique<TestCertificates>();
        s_untrusted = std::make_unique<TestCertificates>(QStringLiteral("Zarnik Other Test CA"));
        s_sameName = std::make_unique<TestCertificates>();
        s_store = std::make_unique<QTemporaryDir>();
        s_bundleOnly = std::make_unique<QTemporaryDir>();
        s_empty = std::make_unique<QTemporaryDir>();
        s_secondOfHash = std::make_unique<QTemporaryDir>();
        // The chain stops at the first failure, so no file is copied from an authority that was
        // not made. The copy into s_store has to precede the rehash, which gives hash names only
        // to the files it finds in the folder.
        s_storeMade =
            !s_trusted->ca.isEmpty() && !s_untrusted->ca.isEmpty() && !s_sameName->ca.isEmpty() &&
            QFile::copy(s_trusted->caFile, s_store->filePath(QStringLiteral("zarnik-test-ca.pem"))) &&
            run(QStringLiteral("openssl"), {QStringLiteral("rehash"), s_store->path()}) &&
            QFile::copy(s_trusted->caFile, s_bundleOnly->filePath(QStringLiteral("ca-certificates.crt"))) &&
            makeSecondOfHash(s_secondOfHash->path(), s_trusted->caFile, s_sameName->caFile);
        // A dry run with the same unshare options that probe() uses, on a command that does
        // nothing. It is false where the kernel forbids unprivileged user namespaces, and also
        // where unshare itself is not installed.
        s_namespaces =
            run(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                            QStringLiteral("--mount"), QStringLiteral("true")});
    }
    // The statics would otherwise live until the program exits. Resetting them here removes the
    // temporary folders as soon as the suite is done.
    static void TearDownTestSuite() {
        s_trusted.reset();
        s_untrusted.reset();
        s_sameName.reset();
        s_store.reset();
        s_bundleOnly.reset();
        s_empty.reset();
        s_secondOfHash.reset();
    }

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests may use the
        // certificates and folders without checking them. It comes before the skip, so a broken
        // openssl setup is reported even where namespaces are missing.
        ASSERT_TRUE(s_storeMade) << "openssl made no test authorities or store";
        if (!s_namespaces) {
            GTEST_SKIP() << "this kernel gives no user namespaces, so no private certificate store";
        }
    }

    // How the test's authority reaches the probe: a folder in place of /etc/ssl/certs, and variables.
    struct Store {
        // Shown by SCOPED_TRACE, to tell which store a failed check belongs to.
        const char* name;
        // Mounted over /etc/ssl/certs for the probe alone.
        QString folder;
        // Set after probe() has removed the inherited SSL_CERT_DIR and SSL_CERT_FILE, so these are
        // the only values of the two that the probe sees.
        QList<std::pair<QString, QString>> environment;
    };
    // Built on each call because the paths exist only after SetUpTestSuite. Where a variable is to
    // lead to the authority, the mounted folder is the empty one, so a probe that ignores the
    // variable finds nothing and fails. In the last case the first folder named has no hash names
    // at all, so a search that ends there misses the authority.
    static QList<Store> stores() {
        return {
            {"the hashed folder", s_store->path(), {}},
            {"the bundle file alone", s_bundleOnly->path(), {}},
            {"SSL_CERT_FILE", s_empty->path(), {{QStringLiteral("SSL_CERT_FILE"), s_trusted->caFile}}},
            {"SSL_CERT_DIR", s_empty->path(), {{QStringLiteral("SSL_CERT_DIR"), s_store->path()}}},
            {"a hashed folder holding the authority as the second of its hash", s_secondOfHash->path(), {}},
            {"SSL_CERT_DIR naming two folders, the authority in the second",
             s_empty->path(),
             {{QStringLiteral("SSL_CERT_DIR"), s_bundleOnly->path() + QLatin1Char(':') + s_store->path()}}},
        };
    }

    // The probe's one line of output, run with the store as the system's.
    static QString probe(const Store& store, const QStringList& arguments) {
        // The child's standard output is the result and its error output goes straight to the
        // test's own, so warnings from the TLS library cannot spoil the comparison. If the mount
        // or the start of the probe fails, the result is empty or partial text, which matches no
        // expected answer.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Values set on the developer's machine would bring in authorities of their own and hide
        // what the store under test contributes.
        environment.remove(QStringLiteral("SSL_CERT_DIR"));
        environment.remove(QStringLiteral("SSL_CERT_FILE"));
        for (const auto& [name, value] : store.environment) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // A program that cannot be started reports errorOccurred and never finished; without this
        // connection the loop would wait for the whole deadline.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when this function
        // returns is dropped with it and does not fire on a dead loop.
        QTimer::singleShot(kProbeDeadlineMs, &loop, &QEventLoop::quit);
        // Mapping the user to root inside the new namespace is what permits the mount, and the
        // mount is seen by this child alone. For sh -c the first extra argument is $0, the folder,
        // and the rest are "$@": the probe's path followed by its arguments. So {"smtp", "2525"}
        // runs the probe as "probe smtp 2525". Passing them as arguments, not pasted into the
        // script, keeps paths with spaces whole.
        process.start(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                  QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$@\""),
                                  store.folder, QStringLiteral(ZARNIK_TRUST_PROBE)} +
                          arguments);
        loop.exec(); // the servers of this process answer meanwhile
        // Still running means the deadline ended the loop. The wait after the kill lets the
        // process end before the QProcess object is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return QStringLiteral("probe did not finish");
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Plays both sites of the lookup. The probe appends "register/" and "site/" to the server's
    // address, so the search arrives at exactly /register/ and gets a token, the poll carries that
    // token in its path and gets one row, and whatever else is asked for gets the address page.
    static HttpResponse registerAnswer(const HttpRequest& r) {
        if (r.target == "/register/") {
            return {200, R"({"t":"token"})"};
        }
        if (r.target.startsWith("/register/search-result/token")) {
            return {200, R"({"rows":[{"i":"7701234567","n":"ООО «Ромашка»","c":"ООО «Ромашка»"}]})"};
        }
        return {200, "<b>Юридический адрес:</b> 125009, г. Москва, ул. Тверская, д. 1</b>"};
    }

    static std::unique_ptr<TestCertificates> s_trusted;
    static std::unique_ptr<TestCertificates> s_untrusted;
    static std::unique_ptr<TestCertificates> s_sameName; // another authority of the trusted one's name
    static std::unique_ptr<QTemporaryDir> s_store;       // the authority and its hashed name
    static std::unique_ptr<QTemporaryDir> s_bundleOnly;  // the authority in the bundle file alone
    static std::unique_ptr<QTemporaryDir> s_empty;
    static std::unique_ptr<QTemporaryDir> s_secondOfHash;
    // False if any certificate, copy, rehash or hash folder failed; every test of the fixture then
    // fails in SetUp.
    static bool s_storeMade;
    // False makes the tests skip, since without a mount namespace the probe would need the
    // machine's real store.
    static bool s_namespaces;
};

std::unique_ptr<TestCertificates> SystemTrustTest::s_trusted;
std::unique_ptr<TestCertificates> SystemTrustTest::s_untrusted;
std::unique_ptr<TestCertificates> SystemTrustTest::s_sameName;
std::unique_ptr<QTemporaryDir> SystemTrustTest::s_store;
std::unique_ptr<QTemporaryDir> SystemTrustTest::s_bundleOnly;
std::unique_ptr<QTemporaryDir> SystemTrustTest::s_empty;
std::unique_ptr<QTemporaryDir> SystemTrustTest::s_secondOfHash;
bool SystemTrustTest::s_storeMade = false;
bool SystemTrustTest::s_namespaces = false;

// For each store the probe runs twice, against servers that differ only in the authority behind
// their certificate. The refused run shows that the accepted one passed because of the store, not
// because checking was off.
TEST_F(SystemTrustTest, LookupTrustsTheSystemStoreAndNothingElse) {
    for (const Store& store : stores()) {
        SCOPED_TRACE(store.name);
        HttpPeer trusted;
        ASSERT_TRUE(trusted.start(s_trusted->localhostCert, s_trusted->localhostKey, registerAnswer));
        EXPECT_EQ(probe(store, {QStringLiteral("lookup"), trusted.url(QString()).toString()}).toStdString(),
                  "OK ООО «Ромашка»");
        // A lower bound, so further polls for the result do no harm.
        EXPECT_GE(trusted.requests.size(), 3) << "search, poll and page";

        HttpPeer untrusted;
        ASSERT_TRUE(untrusted.start(s_untrusted->localhostCert, s_untrusted->localhostKey, registerAnswer));
        const QString refused = probe(store, {QStringLiteral("lookup"), untrusted.url(QString()).toString()});
        EXPECT_EQ(refused, QStringLiteral("ERROR ФНС недоступна: сертификат сервера не принят: он выдан "
                                          "неизвестным центром сертификации"));
        // The certificate has to be refused during the handshake, before the INN leaves the
        // client.
        EXPECT_TRUE(untrusted.requests.isEmpty()) << "nothing was sent over an unverified connection";
    }
}

// The mail counterpart of the lookup test. The server is a separate Python script whose user name
// and password, both "probe", must equal those the probe program signs in with; otherwise the
// first check would fail for a reason unrelated to certificates.
TEST_F(SystemTrustTest, MailTrustsTheSystemStoreAndSaysWhenACertificateIsRefused) {
    for (const Store& store : stores()) {
        SCOPED_TRACE(store.name);
        QTemporaryDir dir;
        PythonPeer trusted;
        ASSERT_TRUE(
            trusted.start(QStringLiteral("smtp_peer.py"),
                          {dir.filePath(QStringLiteral("a.json")), QStringLiteral("probe"),
                           QStringLiteral("probe"), s_trusted->localhostCert, s_trusted->localhostKey}));
        EXPECT_EQ(probe(store, {QStringLiteral("smtp"), QString::number(trusted.port())}).toStdString(),
                  "OK");

        PythonPeer untrusted;
        ASSERT_TRUE(untrusted.start(QStringLiteral("smtp_peer.py"),
                                    {dir.filePath(QStringLiteral("b.json")), QStringLiteral("probe"),
                                     QStringLiteral("probe"), s_untrusted->localhostCert,
                                     s_untrusted->localhostKey}));
        EXPECT_EQ(
            probe(store, {QStringLiteral("smtp"), QString::number(untrusted.port())}),
            QStringLiteral("ERROR Не удалось подключиться к SMTP-серверу: сертификат сервера не принят: он "
                           "выдан неизвестным центром сертификации"));
    }
}

// Authorities a caller adds (of a name of their own) are trusted beside the system's, never in
// their place: with the other authority given, servers of both are trusted, for the lookup and for
// mail.
TEST_F(SystemTrustTest, ExtraAuthoritiesAreTrustedBesideTheSystems) {
    for (const Store& store : stores()) {
        // The probe gets the other authority's file in both turns. The turn with the system's
        // authority shows that adding one does not switch the store off, and the other turn shows
        // that the added one counts. Six stores, two authorities and two protocols make 24 probe
        // runs.
        for (const TestCertificates* certs : {s_trusted.get(), s_untrusted.get()}) {
            SCOPED_TRACE(store.name);
            SCOPED_TRACE(certs == s_trusted.get() ? "the system's authority" : "the extra authority");
            HttpPeer lookupServer;
            ASSERT_TRUE(lookupServer.start(certs->localhostCert, certs->localhostKey, registerAnswer));
            EXPECT_EQ(probe(store, {QStringLiteral("lookup"), lookupServer.url(QString()).toString(),
                                    s_untrusted->caFile})
                          .toStdString(),
                      "OK ООО «Ромашка»");
            QTemporaryDir dir;
            PythonPeer mailServer;
            ASSERT_TRUE(
                mailServer.start(QStringLiteral("smtp_peer.py"),
                                 {dir.filePath(QStringLiteral("a.json")), QStringLiteral("probe"),
                                  QStringLiteral("probe"), certs->localhostCert, certs->localhostKey}));
            EXPECT_EQ(probe(store,
                            {QStringLiteral("smtp"), QString::number(mailServer.port()), s_untrusted->caFile})
                          .toStdString(),
                      "OK");
        }
    }
}

} // namespace

namespace {

// The store's certificates are read once a store and kept: across many stores, read in turn and
// again, each gives what a fresh read of its own files gives, never another's.
TEST(SystemStoreCache, EachStoreKeepsItsOwnCertificates) {
    // Needs neither the fixture nor a namespace: the stores are passed to systemStoreCertificates
    // directly, in this process. The three authorities have different names, so a certificate
    // taken from the wrong store shows up in the comparison.
    std::vector<std::unique_ptr<TestCertificates>> authorities;
    for (int i = 0; i < 3; ++i) {
        authorities.push_back(
            std::make_unique<TestCertificates>(QStringLiteral("Zarnik Cache CA %1").arg(i)));
        ASSERT_FALSE(authorities.back()->ca.isEmpty());
    }
    QTemporaryDir dir;
    struct Made {
        SystemStore store;
        // What the store's files hold, gathered here without systemStoreCertificates.
        QList<QSslCertificate> fresh;
    };
    QList<Made> stores;
    // Bundles of one, two and three authorities, each alone, with a folder of one, and the folder alone.
    for (int count = 1; count <= 3; ++count) {
        const QString bundle = dir.filePath(QStringLiteral("bundle-%1.pem").arg(count));
        QFile file(bundle);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QList<QSslCertificate> certificates;
        for (int i = 0; i < count; ++i) {
            certificates += authorities[i]->ca;
            // The file gets the first certificate of ca while the expected list gets all of them,
            // so the two agree as long as ca holds exactly one.
            file.write(authorities[i]->ca.first().toPem());
        }
        // Closing flushes the buffered writes; the bundle must be complete on disk before it is
        // read below.
        file.close();
        const QString folder = dir.filePath(QStringLiteral("folder-%1").arg(count));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The folder holds two certificates: authorities[count - 1] under .1 and authorities[count
        // % 3] under .0. For count 3 these are authorities 2 and 0.
        ASSERT_TRUE(makeSecondOfHash(folder, authorities[count - 1]->caFile, authorities[count % 3]->caFile));
        const QList<QSslCertificate> inFolder = QSslCertificate::fromPath(
            folder + QStringLiteral("/*.[01]"), QSsl::Pem, QSslCertificate::PatternSyntax::Wildcard);
        stores.append({{bundle, {}}, certificates});
        // Duplicates stay in the expected list. For count 2 the bundle gives authorities 0 and 1
        // and the folder 1 and 2, so four certificates are expected, with authority 1 twice.
        stores.append({{bundle, {folder}}, certificates + inFolder});
        // A bundle file that does not exist must add nothing and must not keep the folder from
        // being read.
        stores.append({{dir.filePath(QStringLiteral("missing.pem")), {folder}}, inFolder});
    }
    // The first round reads each store for the first time, the second asks again after all the
    // others have been read. Nine stores are visited; index 4, for example, is count 2 with bundle
    // and folder together.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < stores.size(); ++i) {
            SCOPED_TRACE(i);
            QList<QSslCertificate> read = systemStoreCertificates(stores[i].store);
            QList<QSslCertificate> fresh = stores[i].fresh;
            const auto byDigest = [](const QSslCertificate& a, const QSslCertificate& b) {
                return a.digest() < b.digest();
            };
            // Both lists are sorted because the order of reading is not part of the check; a
            // missing or repeated certificate still makes them differ.
            std::sort(read.begin(), read.end(), byDigest);
            std::sort(fresh.begin(), fresh.end(), byDigest);
            EXPECT_EQ(read, fresh);
        }
    }
}

} // namespace
