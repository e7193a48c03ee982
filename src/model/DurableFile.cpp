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

QString randomSuffix() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, kTemporarySuffixDigits,
                                    16, QLatin1Char('0'));
}

// Creates a new, empty file beside `target` (never one that exists) at `*path`: the target's name, a dot
// and six hexadecimal digits. `open`: given, it receives the file open for writing.
Result<Ok, QString> createTemporary(const QString& target, QString* path, Descriptor* open = nullptr) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = target + QLatin1Char('.') + randomSuffix();
        Descriptor file{FileSystem::current().open(QFile::encodeName(*path),
                                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
        if (file.fd >= 0) {
            if (open) {
                std::swap(open->fd, file.fd);
            }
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

bool isTemporaryOf(const QString& name, const QString& targetName);

// The errors of a file system without the operation (renameat2's flags, hard links).
bool refused(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

std::optional<FileIdentity> entryIdentity(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity::of(status);
}

QString failedSwap(int code) {
    return QStringLiteral("не удалось заменить файл: %1").arg(SystemReason::text(code));
}

// A name beside `target` that nothing holds, for a file moved aside: never one the clean-up of
// temporaries removes.
QString asideName(const QString& target) {
    QString name;
    do {
        name = target + QStringLiteral(".aside-") + randomSuffix();
    } while (FileIdentity::at(name) || QFileInfo(name).isSymLink());
    return name;
}

// Puts the file at `from` at `to` in one step that replaces nothing; the file system's errno on failure.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    FileSystem& system = FileSystem::current();
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (system.renameNoReplace(source, target) == 0) {
        return true;
    }
    if (!refused(errno)) {
        return false;
    }
    if (system.link(source, target) == 0) {
        system.unlink(source);
        return true;
    }
    // Neither (a FAT stick): a rename, as nothing stood there a moment ago.
    return refused(errno) && system.rename(source, target) == 0;
}

constexpr int kSwapAttempts = 8;

// Puts the file at `from` at `to`; `displaced` receives where each file that stood at `to` is now.
// By an exchange of the two names where the file system has it; else what stands at `to` is moved
// aside and the new file linked in. Nothing is replaced either way.
Result<Ok, QString> swapIn(const QString& from, const QString& to, QStringList* displaced) {
    FileSystem& system = FileSystem::current();
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    for (int attempt = 0; attempt < kSwapAttempts; ++attempt) {
        if (system.renameExchange(source, target) == 0) {
            displaced->append(from);
            return Ok{};
        }
        if (errno != ENOENT && !refused(errno)) {
            return failedSwap(errno);
        }
        const QString aside = errno == ENOENT ? QString() : asideName(to);
        if (aside.isEmpty() || system.rename(target, QFile::encodeName(aside)) != 0) {
            if (!aside.isEmpty() && errno != ENOENT) {
                return failedSwap(errno);
            }
            // Nothing at `to`; something may come before the move, which then fails.
            if (moveWithoutReplacing(from, to)) {
                return Ok{};
            }
            if (errno == EEXIST) {
                continue;
            }
            return failedSwap(errno);
        }
        displaced->append(aside);
        if (system.link(source, target) == 0) {
            system.unlink(source);
            return Ok{};
        }
        if (errno == EEXIST) {
            continue;
        }
        // Neither an exchange nor links (a FAT stick): the path is empty now, and a rename fills it.
        if (!refused(errno) || system.rename(source, target) != 0) {
            return failedSwap(errno);
        }
        return Ok{};
    }
    return QStringLiteral("не удалось заменить файл: другая программа всё время пишет на его место");
}

// A file that stood at the path and stays: under a name the clean-up of temporaries never takes.
QString keepAside(const QString& at, const QString& target) {
    if (!isTemporaryOf(QFileInfo(at).fileName(), QFileInfo(target).fileName())) {
        return at;
    }
    const QString aside = asideName(target);
    return moveWithoutReplacing(at, aside) ? aside : at;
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

Result<Replaced, QString> replace(const QString& path, const QByteArray& bytes, const MayRemove& mayRemove) {
    const std::optional<QString> resolved = targetOf(path);
    if (!resolved) {
        return danglingLinkReason();
    }
    const QString& target = *resolved;
    FileSystem& system = FileSystem::current();
    QString temporary;
    Descriptor file;
    if (Result<Ok, QString> created = createTemporary(target, &temporary, &file); !created) {
        return created.error();
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    std::optional<QString> failure;
    struct stat existing {};
    if (!FileSystem::writeAll(file.fd, bytes.constData(), bytes.size())) {
        failure = SystemReason::ofShortWrite(errno);
    } else if (::stat(QFile::encodeName(target).constData(), &existing) == 0 &&
               system.fchmod(file.fd, existing.st_mode & 07777) != 0) {
        failure =
            QStringLiteral("не удалось задать права «%1»: %2").arg(temporary, SystemReason::text(errno));
    } else if (system.fsync(file.fd) != 0) {
        failure = QStringLiteral("не удалось записать на диск: %1").arg(SystemReason::text(errno));
    }
    // The file as written, then as the swap left it: what is written into it afterwards is not the
    // program's (its change time tells).
    struct stat mine {};
    std::optional<FileIdentity> flushed;
    if (!failure && ::fstat(file.fd, &mine) == 0) {
        flushed = FileIdentity::of(mine);
    }
    if (!failure) {
        // The last look before the swap: a rewrite in place shows by its change time only here.
        const std::optional<FileIdentity> standing = FileIdentity::at(target);
        if (standing && !mayRemove(*standing, false)) {
            system.unlink(temporaryName);
            return Replaced{};
        }
    }
    QStringList displaced;
    if (!failure) {
        if (Result<Ok, QString> swapped = swapIn(temporary, target, &displaced); !swapped) {
            failure = swapped.error();
        }
    }
    std::optional<FileIdentity> swappedIn;
    if (!failure && ::fstat(file.fd, &mine) == 0) {
        swappedIn = FileIdentity::of(mine);
    }
    if (failure) {
        system.unlink(temporaryName);
        // What was moved aside before the swap failed goes back where it stood, or stays beside it.
        Replaced replaced;
        if (!displaced.isEmpty() && moveWithoutReplacing(displaced.last(), target)) {
            displaced.removeLast();
        }
        for (const QString& at : displaced) {
            replaced.keptAs = keepAside(at, target);
        }
        if (replaced.keptAs.isEmpty()) {
            return *failure;
        }
        return replaced;
    }
    // Written into meanwhile: the file is known as written, which it no longer is.
    const FileIdentity written =
        swappedIn && flushed && flushed->sameWrite(*swappedIn) ? *swappedIn : flushed.value_or(FileIdentity{});
    const auto isMine = [&written](const std::optional<FileIdentity>& identity) {
        return identity && identity->device == written.device && identity->inode == written.inode;
    };
    QStringList unread;
    for (const QString& at : displaced) {
        const std::optional<FileIdentity> identity = entryIdentity(at);
        if (!identity) {
            continue;
        }
        if (isMine(identity) || mayRemove(*identity, true)) {
            // Once more after a failure; what still stays is a temporary the next start removes.
            const QByteArray name = QFile::encodeName(at);
            if (system.unlink(name) != 0) {
                system.unlink(name);
            }
        } else {
            unread.append(at);
        }
    }
    Replaced replaced;
    replaced.written = written;
    if (!unread.isEmpty()) {
        // The newest one goes back to the path; the new file comes out and goes.
        QStringList back;
        if (swapIn(unread.last(), target, &back)) {
            unread.removeLast();
            replaced.written.reset();
            for (const QString& at : back) {
                if (isMine(entryIdentity(at))) {
                    system.unlink(QFile::encodeName(at));
                } else {
                    unread.append(at);
                }
            }
        } else if (!back.isEmpty() && !FileIdentity::at(target)) {
            // Half done (the new file moved aside, the other not linked in): the new one goes back.
            moveWithoutReplacing(back.last(), target);
        }
        for (const QString& at : unread) {
            replaced.keptAs = keepAside(at, target);
        }
    }
    FileSystem::syncFolder(QFileInfo(target).absolutePath());
    return replaced;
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
