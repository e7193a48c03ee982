/*
 * Runs DurableFile's two entry points, write() and writeByPath(), against real files in a
 * temporary folder made for each test. A test usually seeds an old file with a known mode, runs
 * one write, then checks four things: the content, the permission bits, the error text and the
 * full list of names left in the folder. That list is what shows that no temporary file stays
 * behind, after success as well as after failure. The expected reasons are compared as Russian
 * texts, so rewording a message breaks these tests.
 */
#include "model/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class DurableFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() skips the test body, so no test runs with a folder that could not
    // be created.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Hidden names are included so that a leftover temporary file starting with a dot is seen.
    // QDir::System is needed for links whose target is missing, which Qt leaves out otherwise.
    // Sorting by name gives the comparisons a fixed order.
    QStringList entries() const {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A file that cannot be opened reads as empty, which differs from each content expected below.
    static QByteArray contentOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // stat() follows links, so for a link this is the mode of its target. The mask drops the file
    // type bits and keeps the permission, setuid, setgid and sticky bits.
    static mode_t modeOf(const QString& file) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        return info.st_mode & 07777;
    }

    // An ASSERT here leaves only this helper; the calling test is marked as failed but goes on.
    void writeOld(const QString& name, mode_t mode) const {
        QFile out(path(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("old");
        out.close();
        // The mode given at creation is narrowed by the process umask, so chmod() sets the exact
        // bits afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(DurableFileTest, ReplacesTheFileKeepingItsModeAndLeavesNothingBeside) {
    writeOld(QStringLiteral("data.json"), 0600);
    ASSERT_TRUE(DurableFile::write(path(QStringLiteral("data.json")), QByteArray("new")));
    EXPECT_EQ(contentOf(path(QStringLiteral("data.json"))), "new");
    EXPECT_EQ(modeOf(path(QStringLiteral("data.json"))), mode_t(0600));

    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(DurableFile::write(path(QStringLiteral("new.pdf")), QByteArray("pdf")));
    EXPECT_EQ(modeOf(path(QStringLiteral("new.pdf"))), mode_t(0666 & ~mask));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("data.json"), QStringLiteral("new.pdf")}));
}

TEST_F(DurableFileTest, WritesThroughALinkToItsTarget) {
    writeOld(QStringLiteral("real.png"), 0640);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real.png")), path(QStringLiteral("stamp.png"))));
    ASSERT_TRUE(DurableFile::write(path(QStringLiteral("stamp.png")), QByteArray("new")));
    // A rename over the link itself would pass the content check through stamp.png, so the link
    // and its target are checked separately.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("stamp.png"))).isSymLink());
    EXPECT_EQ(contentOf(path(QStringLiteral("real.png"))), "new");
    EXPECT_EQ(modeOf(path(QStringLiteral("real.png"))), mode_t(0640));
}

// A link whose target is missing (storage not mounted) is left as it is, not replaced by a file.
TEST_F(DurableFileTest, ALinkToNowhereIsLeftAsItIs) {
    const QString link = path(QStringLiteral("data.json"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("stick/data.json")), link));
    const Result<Ok, QString> written = DurableFile::write(link, QByteArray("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), DurableFile::danglingLinkReason());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The missing "stick" folder must not have been created either.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("data.json")});
}

TEST_F(DurableFileTest, AFailedFillKeepsTheOldFileAndGivesItsReason) {
    writeOld(QStringLiteral("book.xlsx"), 0644);
    const Result<Ok, QString> written =
        DurableFile::write(path(QStringLiteral("book.xlsx")), [](QFile& file) -> Result<Ok, QString> {
            // These bytes go to the file handed to the filler; the old content checked below shows
            // that they never reach book.xlsx.
            file.write("half");
            return QStringLiteral("источник не читается");
        });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), QStringLiteral("источник не читается"));
    EXPECT_EQ(contentOf(path(QStringLiteral("book.xlsx"))), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("book.xlsx")});
}

TEST_F(DurableFileTest, AMissingFolderIsReported) {
    const Result<Ok, QString> written =
        DurableFile::write(path(QStringLiteral("absent/data.json")), QByteArray("x"));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().startsWith(QStringLiteral("не удалось создать временный файл")))
        << written.error().toStdString();
}

// A folder where the file should be: the last step, the rename over it, fails with the system's reason in
// Russian, and the folder stays.
TEST_F(DurableFileTest, AFolderInThePlaceOfTheFileIsReportedInRussian) {
    // The empty name gives the temporary folder itself, and mkpath() then makes data.json a folder
    // with a child.
    ASSERT_TRUE(QDir(path(QString())).mkpath(QStringLiteral("data.json/inside")));
    const Result<Ok, QString> written =
        DurableFile::write(path(QStringLiteral("data.json")), QByteArray("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), QStringLiteral("не удалось заменить файл: это папка, а не файл"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data.json"))).isDir());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("data.json")});
}

// A file size limit cuts a write short the way a full disk does: the reason is the system's, never
// "Unknown error", and the old file stays.
TEST_F(DurableFileTest, AShortWriteGivesTheSystemsReason) {
    writeOld(QStringLiteral("data.json"), 0644);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with EFBIG instead.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered, so an ordinary process may raise it again. The 1 MiB of data
    // (1048576 bytes) is well over these 65536.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Result<Ok, QString> written =
        DurableFile::write(path(QStringLiteral("data.json")), QByteArray(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The limit and the signal handler belong to the whole process, so both are restored before
    // the assertions that could leave the test early.
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), QStringLiteral("файл слишком велик"));
    EXPECT_EQ(contentOf(path(QStringLiteral("data.json"))), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("data.json")});
}

// A writer that names the file itself (libzip) fills the temporary path it is given.
TEST_F(DurableFileTest, AFillerMayReplaceTheTemporaryFileByPath) {
    writeOld(QStringLiteral("archive.zip"), 0600);
    const Result<Ok, QString> written = DurableFile::writeByPath(
        path(QStringLiteral("archive.zip")), [](const QString& temporary) -> Result<Ok, QString> {
            // Removing and creating again gives a new file with default permissions, so the 0600
            // expected below cannot come from the temporary file as it was first made.
            QFile::remove(temporary);
            QFile out(temporary);
            if (!out.open(QIODevice::WriteOnly) || out.write("zip") != 3) {
                return out.errorString();
            }
            return Ok{};
        });
    ASSERT_TRUE(written) << written.error().toStdString();
    EXPECT_EQ(contentOf(path(QStringLiteral("archive.zip"))), "zip");
    EXPECT_EQ(modeOf(path(QStringLiteral("archive.zip"))), mode_t(0600));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("archive.zip")});
}

} // namespace
