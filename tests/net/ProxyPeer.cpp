#include "ProxyPeer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

bool ProxyPeer::start(Protocol protocol, Behaviour behaviour, quint16 targetPort) {
    m_protocol = protocol;
    m_behaviour = behaviour;
    m_target = targetPort;
    return listen(QHostAddress::LocalHost);
}

bool ProxyPeer::startSecure(const QString& certFile, const QString& keyFile, Behaviour behaviour,
                            quint16 targetPort) {
    for (auto [path, pem] : {std::pair(&certFile, &m_certPem), std::pair(&keyFile, &m_keyPem)}) {
        QFile file(*path);
        *pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return !m_certPem.isEmpty() && !m_keyPem.isEmpty() && start(Protocol::Http, behaviour, targetPort);
}

QString ProxyPeer::name() const {
    return QStringLiteral("127.0.0.1:") + QString::number(serverPort());
}

QByteArray ProxyPeer::url(const QByteArray& scheme, const QByteArray& login) const {
    return scheme + "://" + (login.isEmpty() ? QByteArray() : login + '@') + name().toLatin1();
}

void ProxyPeer::incomingConnection(qintptr descriptor) {
    auto* client = m_certPem.isEmpty() ? new QTcpSocket(this) : new QSslSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    if (auto* secure = qobject_cast<QSslSocket*>(client)) {
        secure->setLocalCertificate(QSslCertificate(m_certPem));
        secure->setPrivateKey(QSslKey(m_keyPem, QSsl::Ec));
        secure->startServerEncryption();
    }
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    auto stage = std::make_shared<int>(0);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, stage] {
        if (*stage < 0) {
            return; // tunnelled: the pipe reads
        }
        buffer->append(client->readAll());
        if (m_protocol == Protocol::Http) {
            *stage = http(client, *buffer) ? -1 : 0;
        } else {
            socks(client, *buffer, *stage);
        }
    });
}

void ProxyPeer::garbage(QTcpSocket* client) {
    client->write("SSH-2.0-OpenSSH_9.2\r\n");
    client->disconnectFromHost();
}

// Whether the connection became a tunnel.
bool ProxyPeer::http(QTcpSocket* client, QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    const QByteArray early = buffer.mid(end + 4);
    buffer.clear();
    const QList<QByteArray> words = line.split(' ');
    const bool connectRequest = words.value(0) == "CONNECT";
    asked.append(words.value(0) + ' ' + words.value(1));
    switch (m_behaviour) {
    case Behaviour::Tunnel:
        if (connectRequest) {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            tunnel(client, early);
            return true;
        }
        client->write(plainAnswers.value(asked.last(), plainAnswer));
        client->disconnectFromHost();
        break;
    case Behaviour::Refuse:
        client->write(refusal);
        client->disconnectFromHost();
        break;
    case Behaviour::NeedsLogin:
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                      "realm=\"office\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        break;
    case Behaviour::Garbage:
        garbage(client);
        break;
    case Behaviour::Silent:
    case Behaviour::Greets:
        break;
    }
    return false;
}

// Stage 0: the greeting; 1: the request; -1: tunnelled.
void ProxyPeer::socks(QTcpSocket* client, QByteArray& buffer, int& stage) {
    if (stage == 0) {
        if (buffer.size() < 2 || buffer.size() < 2 + uchar(buffer[1])) {
            return;
        }
        buffer.remove(0, 2 + uchar(buffer[1]));
        switch (m_behaviour) {
        case Behaviour::Garbage:
            garbage(client);
            return;
        case Behaviour::Silent:
            return;
        case Behaviour::NeedsLogin:
            client->write(QByteArray("\x05\xff", 2));
            client->disconnectFromHost();
            return;
        default:
            client->write(QByteArray("\x05\x00", 2));
            stage = 1;
        }
    }
    if (buffer.size() < 5) {
        return;
    }
    // VER CMD RSV ATYP address port
    const int type = buffer[3];
    const qsizetype addressSize = type == 1 ? 4 : type == 4 ? 16 : 1 + uchar(buffer[4]);
    if (buffer.size() < 4 + addressSize + 2) {
        return;
    }
    QByteArray host;
    if (type == 3) {
        host = buffer.mid(5, addressSize - 1);
    } else if (type == 1) {
        host = QByteArray::number(uchar(buffer[4])) + '.' + QByteArray::number(uchar(buffer[5])) + '.' +
               QByteArray::number(uchar(buffer[6])) + '.' + QByteArray::number(uchar(buffer[7]));
    } else {
        host = "ipv6";
    }
    const int port = uchar(buffer[4 + addressSize]) * 256 + uchar(buffer[5 + addressSize]);
    asked.append("SOCKS5 " + host + ':' + QByteArray::number(port));
    const QByteArray early = buffer.mid(4 + addressSize + 2);
    buffer.clear();
    if (m_behaviour == Behaviour::Greets) {
        return;
    }
    if (m_behaviour == Behaviour::Refuse) {
        client->write(QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        client->disconnectFromHost();
        return;
    }
    client->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
    stage = -1;
    tunnel(client, early);
}

void ProxyPeer::tunnel(QTcpSocket* client, const QByteArray& early) {
    auto* server = new QTcpSocket(client);
    server->connectToHost(QHostAddress::LocalHost, m_target);
    server->write(early);
    connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
    connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
    connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(server, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
    server->write(client->readAll());
}
