#include "cli/OutputFile.h"

#include "cli/CommandLine.h"

#include <QSaveFile>

namespace OutputFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("не удалось записать файл «") + path + QStringLiteral("»: ") + file.errorString();
}

int writeCommandOutput(const QString& path, const QByteArray& bytes) {
    if (const std::optional<QString> failure = write(path, bytes)) {
        CommandLine::printError(QStringLiteral("ОШИБКА: ") + *failure + u'\n');
        return 1;
    }
    CommandLine::printOut(QStringLiteral("OK: ") + path + u'\n');
    return 0;
}

} // namespace OutputFile
