#include "model/DataFolderLock.h"

#include "model/DurableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

DataFolderLock::DataFolderLock(const QString& folder)
    : m_folder(folder)
    , m_file(QDir(folder).filePath(fileName())) {
    // Held as long as the window runs: only a lock of a process that has ended is stale, never an old one.
    m_file.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Taking DataFolderLock::tryLock() {
    if (m_file.isLocked()) {
        return Taking::Taken;
    }
    if (!m_file.tryLock(0)) {
        return m_file.error() == QLockFile::LockFailedError ? Taking::HeldElsewhere : Taking::Unavailable;
    }
    // Nobody else writes here now: what a writer left half-written died with it.
    DurableFile::removeTemporaries(QDir(m_folder).filePath(QStringLiteral("data.json")));
    return Taking::Taken;
}

void DataFolderLock::unlock() {
    m_file.unlock();
}

std::optional<qint64> DataFolderLock::holder() const {
    qint64 pid = 0;
    if (!m_file.getLockInfo(&pid, nullptr, nullptr) || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

const QString& DataFolderLock::fileName() {
    static const QString name = QStringLiteral("zarnik.lock");
    return name;
}

bool DataFolderLock::isLockItem(const QString& name) {
    // QLockFile takes a stale lock over through a lock of its own beside it.
    return name == fileName() || name == fileName() + QStringLiteral(".rmlock");
}

bool DataFolderLock::heldByWindow(const QString& folder) {
    const QString path = windowServerPath(folder);
    if (path.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answered = socket.waitForConnected(2000);
    socket.abort();
    return answered;
}

QString DataFolderLock::windowServerPath(const QString& folder) {
    // Private to the user (Qt makes the runtime folder 0700 and refuses one somebody else owns).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    // A socket path is short and plain whatever the folder's name.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(
        QStringLiteral("zarnik-%1.socket").arg(QString::fromLatin1(digest.left(32))));
}
