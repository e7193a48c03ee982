/*
 * Writes a command's result to disk through DurableFile and turns the outcome into a message and
 * an exit status.
 */
#include "cli/OutputFile.h"

#include "cli/CommandLine.h"
#include "model/DurableFile.h"

namespace OutputFile {

// The result is inverted: an empty optional means success, a value is the error text, without a
// line end.
std::optional<QString> write(const QString& path, const QByteArray& bytes) {
    const Result<Ok, QString> written = DurableFile::write(path, bytes);
    if (written)
        return std::nullopt;
    return QStringLiteral("не удалось записать файл «") + path + QStringLiteral("»: ") + written.error();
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
