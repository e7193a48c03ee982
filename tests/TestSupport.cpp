/*
 * Fixtures and helpers for tests that touch files, the environment, ports and the store's saving.
 * The fixtures give a test its own data folder and defaults domain through environment variables,
 * and the shared store is set up inside that span. The port, environment and folder helpers make
 * their change in the constructor and undo it in the destructor, so a test holds the condition by
 * keeping the object alive. The last part catches a save in the middle and builds sample invoices.
 */
#include "TestSupport.h"

#include "model/Store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUuid>

#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or clears the folder's immutable flag; false when the file system or the rights refuse.
bool setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The flags are read first so that only the immutable bit changes and the folder's others are
    // written back as they were.
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

void TempDataDirTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    qputenv("ZARNIK_DATA_DIR", m_dir.path().toUtf8());
    // A fresh random name for each test, so preferences left by one are not read by the next.
    qputenv("ZARNIK_DEFAULTS_DOMAIN", ("zarnik-test-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
}

void TempDataDirTest::TearDown() {
    qunsetenv("ZARNIK_DATA_DIR");
    qunsetenv("ZARNIK_DEFAULTS_DOMAIN");
}

void SharedStoreTest::SetUp() {
    // The base goes first, as the store is built on the folder and environment it prepares;
    // TearDown takes them down in the reverse order.
    TempDataDirTest::SetUp();
    shared.reset(std::make_unique<Store>(dataDir(), Store::Password::Unread));
}

void SharedStoreTest::TearDown() {
    shared.reset();
    TempDataDirTest::TearDown();
}

void TempDataDirTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TempDataDirTest::readFile(const QString& name) const {
    QFile file(filePath(name));
    // A file that cannot be opened reads as empty, the same as one with no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RefusingPort::RefusingPort() {
    // One socket on every address of the port, IPv4 ones included, so that nothing else is given it.
    m_socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int dualStack = 0;
    // The port stays zero, which lets the system pick a free one; getsockname() then tells which.
    // The socket is bound but never listens, so connections to the port are refused while it stays
    // taken.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    if (m_socket < 0 ||
        ::setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, &dualStack, sizeof dualStack) != 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no port of the test's own";
        return;
    }
    m_number = ntohs(address.sin6_port);
}

RefusingPort::~RefusingPort() {
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

ScopedEnvironment::ScopedEnvironment(const QList<std::pair<QByteArray, QByteArray>>& values) {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        // qgetenv() returns an empty value for an unset variable as well as an empty one, so
        // whether it was set is recorded separately for the destructor.
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    // Applied after the clearing, so a proxy variable given here survives it.
    for (const auto& [name, value] : values) {
        qputenv(name.constData(), value);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const Saved& saved : m_saved) {
        if (saved.set) {
            qputenv(saved.name.constData(), saved.value);
        } else {
            qunsetenv(saved.name.constData());
        }
    }
}

UnwritableFolder::UnwritableFolder(const QString& path)
    : m_path(path) {
    // The immutable flag stops root too, whom permission bits do not hold back, but setting it
    // takes a privilege and a file system that supports it. Otherwise write permission is removed.
    m_immutable = setImmutable(m_path, true);
    if (!m_immutable) {
        m_readOnly = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
}

UnwritableFolder::~UnwritableFolder() {
    release();
}

bool UnwritableFolder::holds() const {
    // Tries to create a real file, since removed permissions may not bind the current user; a
    // probe that does open is deleted again on return.
    QTemporaryFile probe(m_path + QStringLiteral("/probe-XXXXXX"));
    return !probe.open();
}

void UnwritableFolder::release() {
    // Each mark is cleared once undone, so the destructor does nothing more after an explicit
    // release().
    if (m_immutable) {
        setImmutable(m_path, false);
        m_immutable = false;
    }
    if (m_readOnly) {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_readOnly = false;
    }
}

namespace {

ino_t inodeOf(const QString& path) {
    struct stat info {};
    // Zero stands for a file that is not there, so its first appearance also counts as a change of
    // inode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

bool catchDelayedSaveUnderWay(Store& store, const std::function<void(int attempt)>& change,
                              const std::function<void()>& underWay) {
    const QDir folder(store.folder());
    const QString dataFile = folder.filePath(QStringLiteral("data.json"));
    // One limit of 60 seconds for all the attempts together.
    const QDeadlineTimer deadline(60000);
    for (int attempt = 0; !deadline.hasExpired(); ++attempt) {
        // Lets earlier saves finish, so that neither their temporary file nor their replacement of
        // the data file is taken for this attempt's.
        store.waitForSaves();
        const ino_t before = inodeOf(dataFile);
        change(attempt);
        // A new inode means the data file was replaced before the save was caught, so the outer
        // loop makes another change and tries again.
        while (inodeOf(dataFile) == before && !deadline.hasExpired()) {
            // Runs the event loop in slices of about a millisecond, so timers can fire while the
            // folder is still checked often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // A file named data.json with a further suffix is the sign of a save in progress;
            // underWay() runs at once, before any more events are processed.
            if (!folder.entryList({QStringLiteral("data.json.*")}, QDir::Files).isEmpty()) {
                underWay();
                return true;
            }
        }
    }
    return false;
}

namespace TestData {

Invoice invoiceNumbered(const QString& number, std::optional<QList<Payment>> payments) {
    Invoice invoice;
    invoice.number = number;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Работы"), QStringLiteral("шт"), 2, 750)};
    // Passed on as given, so no payments value and an empty list stay distinct.
    invoice.payments = std::move(payments);
    return invoice;
}

Invoice* storedInvoice(AppData& data, const QString& number) {
    for (Invoice& invoice : data.invoices) {
        if (invoice.number == number) {
            // Points into the list itself: edits reach the data, but adding or removing invoices
            // may leave the pointer dangling. The first of several equal numbers wins.
            return &invoice;
        }
    }
    return nullptr;
}

} // namespace TestData
