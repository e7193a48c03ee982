/*
 * Builds zip files with libzip, reads them back through the command-line unzip tool and writes
 * plain files, so that tests can hold the program's archives against an independent reader. The
 * checks inside are googletest ones: a fatal failure leaves the helper alone, and the calling test
 * goes on.
 */
#include "ArchiveTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.type == ZipEntry::Type::Folder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source only points at entry.content and does not own it (the last argument is
            // 0). libzip reads the bytes when the archive is closed, so the entries have to stay
            // alive until then.
            zip_source_t* source =
                zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (entry.type == ZipEntry::Type::Link) {
            // The Unix mode sits in the upper 16 bits of the external attributes; S_IFLNK there
            // makes an unpacker take the content for a link's target.
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

int runTool(const QString& program, const QStringList& args, const QString& workingDir, QByteArray* output) {
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(program, args);
    // A failed start, a crash and a run longer than 30 seconds all end here.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitCode();
}

QStringList zipListing(const QString& path) {
    QByteArray output;
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}, QString(), &output), 0);
    QStringList names = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QByteArray zipEntry(const QString& path, const QString& name) {
    QByteArray output;
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name}, QString(), &output), 0);
    return output;
}

void writeFileAt(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
