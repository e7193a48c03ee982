#include "model/ImageFile.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool openRegularFile(QFile& file, const QString& path, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(QStringLiteral("нет пути к файлу"));
    }
    // Without O_NONBLOCK, opening a FIFO would itself wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("это не обычный файл"));
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("файл не открывается"));
    }
    return true;
}

QImage readImageFile(const QString& path, bool autoTransform) {
    QFile file;
    if (!openRegularFile(file, path)) {
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(autoTransform);
    return reader.read();
}
