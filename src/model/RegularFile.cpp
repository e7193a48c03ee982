/*
 * Opens a path for reading only if it leads to a regular file, first as a bare descriptor and
 * then, on top of that, as a QFile.
 */
#include "model/RegularFile.h"

#include "model/SystemReason.h"

#include <cerrno>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns -1 so that a caller holding a descriptor result can report and return in one statement.
int fail(QString* why, const QString& reason) {
    if (why) {
        *why = reason;
    }
    return -1;
}

} // namespace

int openRegularDescriptor(const QString& path, QString* why) {
    if (path.isEmpty()) {
        return fail(why, QStringLiteral("нет пути к файлу"));
    }
    // Without O_NONBLOCK, opening a FIFO would itself wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(why, SystemReason::text(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(why, QStringLiteral("это не обычный файл"));
    }
    // The flag was needed only for the opening; the caller gets a descriptor in ordinary blocking
    // mode.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return fail(why, QStringLiteral("файл не открывается"));
    }
    return fd;
}

bool openRegularFile(QFile& file, const QString& path, QString* why) {
    const int fd = openRegularDescriptor(path, why);
    if (fd < 0) {
        return false;
    }
    // AutoCloseHandle passes ownership to the QFile once it is open; until then the descriptor
    // must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(why, QStringLiteral("файл не открывается"));
        return false;
    }
    return true;
}
