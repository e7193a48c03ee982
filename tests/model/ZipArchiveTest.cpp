/*
 * Checks which archives unpacking refuses, with what message, and what is left on disk afterwards.
 * Each test writes an archive into the fixture's temporary folder, in some cases forges its
 * headers in place, and unpacks it into a separate temporary folder whose listing is then
 * compared. The forging helpers edit a finished archive, so they have to run after it is written
 * and before it is unpacked. Limits are exercised on both sides: per entry, for the number of
 * entries and for the total size.
 */
#include "model/ZipArchive.h"

#include "ArchiveTestSupport.h"
#include "ZipForgery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr quint64 kLimit = 1024 * 1024;

class ZipArchiveTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a working folder.
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }

    QString workPath(const QString& name) const { return m_work.filePath(name); }

    // Hidden entries are listed as well, so a leftover dot file would fail the comparison. Sorting
    // by name lets the result be compared with a list written in that order.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_work;
};

// The stated size is checked before anything is written; the bytes themselves are counted as they
// come, since libzip hands out more than a forged header states.
TEST_F(ZipArchiveTest, EntriesUnpackUpToTheirLimitAndNoFurther) {
    // An empty stated leaves the archive's own header as written; otherwise it replaces the size
    // recorded for photo.png. The written list is what the target must hold afterwards, also after
    // a refusal: when the header understates the size, the excess shows up only while unpacking,
    // so both names are already there.
    struct Case {
        const char* name;
        qsizetype size;
        std::optional<quint32> stated;
        bool refused;
        QStringList written;
    };
    const QStringList both{QStringLiteral("a.txt"), QStringLiteral("photo.png")};
    const Case cases[] = {
        {"exactly the limit", qsizetype(kLimit), std::nullopt, false, both},
        {"one byte more", qsizetype(kLimit) + 1, std::nullopt, true, {}},
        {"more than a forged size states", qsizetype(kLimit) + 1, 10, true, both},
        {"a forged size beyond the limit", 10, quint32(kLimit) + 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = workPath(QStringLiteral("archive.zip"));
        // The small a.txt comes first on purpose: when the size check refuses photo.png, its
        // absence from the target shows that the check came before the first write.
        writeZip(archive,
                 {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("photo.png"), QByteArray(c.size, 'z')}});
        if (c.stated) {
            stateUnpackedSize(archive, QStringLiteral("photo.png"), *c.stated);
        }
        // A new target for each case, so that files from an earlier case cannot appear in the
        // listing.
        QTemporaryDir target;
        ASSERT_TRUE(target.isValid());
        const Result<Ok, ZipArchive::Error> unpacked =
            ZipArchive::unpack(archive, target.path(), [](const QString&) { return kLimit; });
        EXPECT_EQ(!unpacked, c.refused);
        if (c.refused) {
            EXPECT_EQ(unpacked.error().kind, ZipArchive::Error::Kind::TooLarge);
            EXPECT_EQ(unpacked.error().message,
                      QStringLiteral("элемент «photo.png» в распакованном виде больше 1 МБ"));
        } else {
            QFile photo(QDir(target.path()).filePath(QStringLiteral("photo.png")));
            ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
            EXPECT_EQ(photo.size(), c.size);
        }
        EXPECT_EQ(entries(target.path()), c.written);
    }
}

// An archive from someone else that would unpack far more than it holds is refused before anything is
// written: members shared by several entries, more entries or more bytes in all than any data folder.
TEST_F(ZipArchiveTest, ArchivesThatWouldFillTheDiskAreRefusedBeforeWriting) {
    // Each entry may be as large as the whole archive, which leaves the refusals below to the
    // checks on the archive as a whole.
    const auto unlimited = [](const QString&) { return ZipArchive::kMaxUnpackedSize; };
    const QString archive = workPath(QStringLiteral("archive.zip"));
    struct Case {
        const char* what;
        std::function<void()> make;
        QString message;
    };
    const Case cases[] = {
        {"one member under many names",
         [&] {
             // One member of 1 MiB under 50 names adds up to 50 MiB, well below both the total and
             // the entry cap, so the refusal has to come from the sharing itself.
             writeZip(archive, {{QStringLiteral("0.bin"), QByteArray(1 << 20, '\0')}});
             QStringList names;
             for (int i = 1; i < 50; ++i) {
                 names.append(QStringLiteral("%1.bin").arg(i));
             }
             shareFirstMember(archive, names);
         },
         QStringLiteral("Не удалось распаковать архив «%1»: архив повреждён").arg(archive)},
        {"more entries than a data folder holds",
         [&] {
             QList<ZipEntry> entries;
             // The loop includes kMaxEntries, which makes 10 001 entries, one above the cap.
             for (int i = 0; i <= ZipArchive::kMaxEntries; ++i) {
                 entries.append({QStringLiteral("%1").arg(i), QByteArray()});
             }
             writeZip(archive, entries);
         },
         QStringLiteral("в архиве больше 10000 элементов")},
        {"more bytes in all than a data folder holds",
         [&] {
             QList<ZipEntry> entries;
             // Five entries stating 250 MiB each make 1250 MiB, above the 1024 in the message,
             // while four would make 1000 and fit. The real contents are five bytes, so the stated
             // sizes alone cause the refusal.
             for (int i = 0; i < 5; ++i) {
                 entries.append({QStringLiteral("%1.bin").arg(i), QByteArray("x")});
             }
             writeZip(archive, entries);
             for (const ZipEntry& entry : entries) {
                 stateUnpackedSize(archive, entry.name, 250u * 1024 * 1024);
             }
         },
         QStringLiteral("в распакованном виде архив больше 1024 МБ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        QTemporaryDir target;
        ASSERT_TRUE(target.isValid());
        const Result<Ok, ZipArchive::Error> unpacked = ZipArchive::unpack(archive, target.path(), unlimited);
        EXPECT_FALSE(unpacked);
        // The error is read only after a failure; an archive unpacked by mistake is already
        // reported above, and the remaining cases still run.
        if (!unpacked) {
            EXPECT_EQ(unpacked.error().message, c.message);
        }
        EXPECT_EQ(entries(target.path()), QStringList());
    }
}

// The cap on entries counts them: an archive of exactly that many unpacks whole (one more is refused,
// above).
TEST_F(ZipArchiveTest, AnArchiveOfAsManyEntriesAsTheCapUnpacks) {
    const auto unlimited = [](const QString&) { return ZipArchive::kMaxUnpackedSize; };
    const QString archive = workPath(QStringLiteral("many.zip"));
    // Folders, so that unpacking writes no file, a hundred to a folder: 100 + 100 × 99 = 10 000.
    QList<ZipEntry> many;
    for (int top = 0; top < 100; ++top) {
        // Each folder is listed ahead of its subfolders, so a parent exists by the time they are
        // unpacked.
        many.append({QStringLiteral("%1/").arg(top), QByteArray(), ZipEntry::Type::Folder});
        for (int sub = 0; sub < 99; ++sub) {
            many.append({QStringLiteral("%1/%2/").arg(top).arg(sub), QByteArray(), ZipEntry::Type::Folder});
        }
    }
    // Ties the hundreds above to the cap: if kMaxEntries changes, the test stops here instead of
    // checking some other number.
    ASSERT_EQ(many.size(), ZipArchive::kMaxEntries);
    writeZip(archive, many);
    // Ten thousand folders are quickly made and removed in memory, where the system has it.
    QTemporaryDir target(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm/zarnik-test-XXXXXX")
                             : QString());
    ASSERT_TRUE(target.isValid());
    const Result<Ok, ZipArchive::Error> unpacked = ZipArchive::unpack(archive, target.path(), unlimited);
    ASSERT_TRUE(unpacked) << unpacked.error().message.toStdString();
    EXPECT_EQ(entries(target.path()).size(), 100);
    // Folder 99 is the last one added, so its 99 subfolders show that unpacking reached the end of
    // the list.
    EXPECT_EQ(entries(QDir(target.path()).filePath(QStringLiteral("99"))).size(), 99);
}

} // namespace
