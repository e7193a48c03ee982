// Image files that records name by plain file name inside the data folder.

#include "model/Store.h"

#include "model/DurableFile.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Both slashes are refused whatever the platform, so "a\b.png" fails on Linux too, where it would
// be a legal name.
bool Store::isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QChar(u'/')) && !name.contains(QChar(u'\\')) && !name.contains(QChar(u'\0'));
}

// The empty result is the refusal that importImage() and removeImage() test for before they touch
// the disk.
QString Store::imagePath(const QString& name) const {
    return isPlainFileName(name) ? QDir(m_folder).filePath(name) : QString();
}

bool Store::importImage(const QString& sourcePath, const QString& name, QString* error) {
    const auto fail = [&](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QString destination = imagePath(name);
    if (destination.isEmpty()) {
        return fail(QStringLiteral("Недопустимое имя файла: «%1».").arg(name));
    }
    const QFileInfo source(sourcePath);
    // canonicalFilePath() is empty for a missing file, so without the exists() test a missing
    // source and a missing destination would compare equal and count as success.
    if (source.exists() && source.canonicalFilePath() == QFileInfo(destination).canonicalFilePath()) {
        return true; // the file is already in place
    }
    QFile input;
    QString why;
    if (!openRegularFile(input, sourcePath, &why)) {
        return fail(QStringLiteral("Не удалось открыть «%1»: %2").arg(sourcePath, why));
    }
    // Copied in pieces beside the old image and renamed over it, so a failed copy keeps the old one.
    bool readFailed = false;
    const Result<Ok, QString> written =
        DurableFile::write(destination, [&input, &readFailed](QFile& output) -> Result<Ok, QString> {
            QByteArray piece(1 << 16, Qt::Uninitialized);
            for (;;) {
                const qint64 got = input.read(piece.data(), piece.size());
                // A negative count is a read error, zero the end of the file; only the error sets
                // readFailed.
                if (got < 0) {
                    readFailed = true;
                    return input.errorString();
                }
                if (got == 0) {
                    return Ok{};
                }
                // A short write counts as a failure, so a truncated image is not taken for a whole
                // one.
                if (output.write(piece.constData(), got) != got) {
                    return output.errorString();
                }
            }
        });
    // Tested before `written`, which a read error makes fail as well: the other order would blame
    // the destination for a fault of the source.
    if (readFailed) {
        return fail(QStringLiteral("Не удалось прочитать «%1»: %2").arg(sourcePath, written.error()));
    }
    if (!written) {
        return fail(QStringLiteral("Не удалось записать «%1»: %2").arg(destination, written.error()));
    }
    return true;
}

// An absent or refused name leaves the disk alone, and the outcome of the removal is not reported.
void Store::removeImage(const std::optional<QString>& name) {
    if (!name) {
        return;
    }
    const QString path = imagePath(*name);
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}
