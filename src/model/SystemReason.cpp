/*
 * Maps errno values to fixed Russian phrases, so a listed code reads the same in any locale.
 * ofShortWrite handles a write that stopped short without an error code and passes other codes on
 * to text.
 */
#include "model/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace SystemReason {

QString text(int code) {
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    // Codes that share a phrase, as here, cannot be told apart from the text.
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("файловая система только для чтения");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENOTEMPTY:
        return QStringLiteral("папка не пуста");
    case ELOOP:
        return QStringLiteral("ссылки замкнуты в петлю");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EBUSY:
        return QStringLiteral("файл занят");
    case ETXTBSY:
        return QStringLiteral("файл занят выполняемой программой");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case EXDEV:
        return QStringLiteral("файлы на разных файловых системах");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("нет такого устройства");
    case EAGAIN:
        return QStringLiteral("ресурс временно недоступен");
    case EINVAL:
        return QStringLiteral("недопустимый аргумент");
    case ESTALE:
        return QStringLiteral("сетевой файл больше не доступен");
    default:
        // strerror gives bytes in the locale's encoding, hence fromLocal8Bit. Passing both
        // arguments to one arg call fills the markers in a single pass, so a percent sign in the
        // system's text is not taken for a marker.
        return QStringLiteral("системная ошибка %1 (%2)")
            .arg(QString::number(code), QString::fromLocal8Bit(std::strerror(code)));
    }
}

// 0 gives the phrase for ENOSPC, while EIO keeps its own.
QString ofShortWrite(int code) {
    return code == 0 ? text(ENOSPC) : text(code);
}

} // namespace SystemReason
