#include "model/DurableFile.h"

#include "model/FileSystem.h"
#include "model/SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DurableFile {

namespace {

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A link is replaced at its target, as an editor saving through it would; absent for a link to nowhere
// (storage that is not mounted, a loop), which is left as it is.
std::optional<QString> targetOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved);
}

constexpr int kTemporarySuffixDigits = 6;

// Creates a new, empty file beside `target` (never one that exists) at `*path`: the target's name, a dot
// and six hexadecimal digits.
Result<Ok, QString> createTemporary(const QString& target, QString* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = target + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF,
                                                   kTemporarySuffixDigits, 16, QLatin1Char('0'));
        const Descriptor file{FileSystem::current().open(QFile::encodeName(*path),
                                                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
        if (file.fd >= 0) {
            return Ok{};
        }
        if (errno != EEXIST) {
            return QStringLiteral("не удалось создать временный файл «%1»: %2")
                .arg(*path, SystemReason::text(errno));
        }
    }
    return QStringLiteral("не удалось создать временный файл рядом с «%1»").arg(target);
}

// Gives the temporary file the mode of the file it replaces and flushes it to disk.
Result<Ok, QString> settle(const QString& temporary, const QString& target) {
    FileSystem& system = FileSystem::current();
    Descriptor file{system.open(QFile::encodeName(temporary), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return QStringLiteral("не удалось открыть «%1»: %2").arg(temporary, SystemReason::text(errno));
    }
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 &&
        system.fchmod(file.fd, existing.st_mode & 07777) != 0) {
        return QStringLiteral("не удалось задать права «%1»: %2").arg(temporary, SystemReason::text(errno));
    }
    if (system.fsync(file.fd) != 0) {
        return QStringLiteral("не удалось записать на диск: %1").arg(SystemReason::text(errno));
    }
    return Ok{};
}

bool isTemporaryOf(const QString& name, const QString& targetName) {
    if (name.size() != targetName.size() + 1 + kTemporarySuffixDigits || !name.startsWith(targetName) ||
        name.at(targetName.size()) != QLatin1Char('.')) {
        return false;
    }
    for (qsizetype i = targetName.size() + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString danglingLinkReason() {
    return QStringLiteral("ссылка никуда не ведёт");
}

int removeTemporaries(const QString& path) {
    const QFileInfo target(targetOf(path).value_or(path));
    const QDir folder = target.absoluteDir();
    int removed = 0;
    for (const QFileInfo& item : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!item.isSymLink() && isTemporaryOf(item.fileName(), target.fileName()) &&
            FileSystem::current().unlink(QFile::encodeName(item.filePath())) == 0) {
            ++removed;
        }
    }
    return removed;
}

Result<Ok, QString> writeByPath(const QString& path, const PathFiller& fill) {
    const std::optional<QString> resolved = targetOf(path);
    if (!resolved) {
        return danglingLinkReason();
    }
    const QString& target = *resolved;
    QString temporary;
    Result<Ok, QString> step = createTemporary(target, &temporary);
    if (!step) {
        return step;
    }
    step = fill(temporary);
    if (step) {
        step = settle(temporary, target);
    }
    if (step && FileSystem::current().rename(QFile::encodeName(temporary), QFile::encodeName(target)) != 0) {
        step = QStringLiteral("не удалось заменить файл: %1").arg(SystemReason::text(errno));
    }
    if (!step) {
        FileSystem::current().unlink(QFile::encodeName(temporary));
        return step;
    }
    FileSystem::syncFolder(QFileInfo(target).absolutePath());
    return Ok{};
}

Result<Ok, QString> write(const QString& path, const FileFiller& fill) {
    return writeByPath(path, [&fill](const QString& temporaryPath) -> Result<Ok, QString> {
        QFile file(temporaryPath);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly)) {
            return SystemReason::text(errno);
        }
        Result<Ok, QString> filled = fill(file);
        errno = 0;
        if (filled && !file.flush()) {
            return SystemReason::ofShortWrite(errno);
        }
        return filled;
    });
}

Result<Ok, QString> write(const QString& path, const QByteArray& bytes) {
    return writeByPath(path, [&bytes](const QString& temporaryPath) -> Result<Ok, QString> {
        const Descriptor file{
            FileSystem::current().open(QFile::encodeName(temporaryPath), O_WRONLY | O_TRUNC | O_CLOEXEC)};
        if (file.fd < 0) {
            return SystemReason::text(errno);
        }
        if (!FileSystem::writeAll(file.fd, bytes.constData(), bytes.size())) {
            return SystemReason::ofShortWrite(errno);
        }
        return Ok{};
    });
}

} // namespace DurableFile
