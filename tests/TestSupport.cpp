#include "TestSupport.h"

#include <QFile>
#include <QUuid>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void TempDataDirTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    qputenv("ZARNIK_DATA_DIR", m_dir.path().toUtf8());
    qputenv("ZARNIK_DEFAULTS_DOMAIN", ("zarnik-test-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
}

void TempDataDirTest::TearDown() {
    qunsetenv("ZARNIK_DATA_DIR");
    qunsetenv("ZARNIK_DEFAULTS_DOMAIN");
}

void TempDataDirTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TempDataDirTest::readFile(const QString& name) const {
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RefusingPort::RefusingPort() {
    // One socket on every address of the port, IPv4 ones included, so that nothing else is given it.
    m_socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int dualStack = 0;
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
