#include "cli/OutputFile.h"

#include <QSaveFile>

namespace OutputFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("не удалось записать файл «") + path + QStringLiteral("»: ") + file.errorString();
}

} // namespace OutputFile
