/*
 * Runs Store's image functions against real files and checks what is left on disk. Sources are
 * written to a second temporary directory, targets live in the data directory of the base fixture,
 * and results are read back from there. The tests of refused imports start from known content and
 * expect it to survive the refusal, with an error text set.
 */
#include "model/Store.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class StoreImagesTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // ASSERT_TRUE returns from SetUp on failure, and GoogleTest then skips the test body, so
        // no test runs with m_store still null.
        ASSERT_TRUE(m_outside.isValid());
        m_store = std::make_unique<Store>(dataDir());
    }
    // The QFile destructor closes the file on return, so the bytes are flushed before the caller
    // imports the path.
    QString outsideFile(const QString& name, const QByteArray& bytes) const {
        const QString path = m_outside.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_outside;
    std::unique_ptr<Store> m_store;
};

TEST_F(StoreImagesTest, ImportCopiesAndReplaces) {
    writeFile(QStringLiteral("stamp.png"), "old");
    QString error;
    ASSERT_TRUE(m_store->importImage(outsideFile(QStringLiteral("new.png"), "new image"),
                                     QStringLiteral("stamp.png"), &error))
        << error.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("stamp.png")), QByteArray("new image"));
    EXPECT_EQ(m_store->imagePath(QStringLiteral("stamp.png")),
              QDir(dataDir()).filePath(QStringLiteral("stamp.png")));
}

// The copy goes in pieces; every piece arrives, in order.
TEST_F(StoreImagesTest, ImportCopiesImagesLargerThanOnePieceWhole) {
    QByteArray photo;
    // Counting text has no fixed period, so a lost, repeated or swapped piece shows in the
    // comparison. The numbers up to 9999 fill 48890 bytes, then 41853 entries of six bytes bring
    // the size to 300008, the first one not below 300007.
    for (int i = 0; photo.size() < 300007; ++i) {
        photo += QByteArray::number(i) + ',';
    }
    ASSERT_TRUE(
        m_store->importImage(outsideFile(QStringLiteral("photo.jpg"), photo), QStringLiteral("photo.jpg")));
    EXPECT_EQ(readFile(QStringLiteral("photo.jpg")), photo);
}

TEST_F(StoreImagesTest, ImportingTheFileOntoItselfKeepsIt) {
    writeFile(QStringLiteral("logo.png"), "logo");
    // Source and target are one file here; truncating the target before reading the source would
    // leave it empty.
    EXPECT_TRUE(m_store->importImage(filePath(QStringLiteral("logo.png")), QStringLiteral("logo.png")));
    EXPECT_EQ(readFile(QStringLiteral("logo.png")), QByteArray("logo"));
}

TEST_F(StoreImagesTest, FailedImportKeepsTheOldImageAndSaysWhy) {
    writeFile(QStringLiteral("stamp.png"), "old");
    QString error;
    EXPECT_FALSE(m_store->importImage(m_outside.filePath(QStringLiteral("missing.png")),
                                      QStringLiteral("stamp.png"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("stamp.png")), QByteArray("old"));
}

TEST_F(StoreImagesTest, OnlyRegularFilesAreImported) {
    writeFile(QStringLiteral("stamp.png"), "old");
    const QString fifo = m_outside.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = m_outside.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    // A plain open of a FIFO for reading waits for a writer, and /dev/zero has no end, so the
    // refusal must come before any copying. The link is judged by what it points to.
    for (const QString& source : {fifo, linkToFifo, QStringLiteral("/dev/zero"), m_outside.path()}) {
        SCOPED_TRACE(source.toStdString());
        QString error;
        EXPECT_FALSE(m_store->importImage(source, QStringLiteral("stamp.png"), &error));
        // The message quotes the path as passed in: for the link it names the link, not the FIFO.
        EXPECT_EQ(error, QStringLiteral("Не удалось открыть «%1»: это не обычный файл").arg(source));
        EXPECT_EQ(readFile(QStringLiteral("stamp.png")), QByteArray("old"));
    }
}

TEST_F(StoreImagesTest, NamesThatLeaveTheFolderAreRefused) {
    const QString victim = outsideFile(QStringLiteral("victim.png"), "keep me");
    const QString source = outsideFile(QStringLiteral("src.png"), "payload");
    // Leads to the victim when both temporary directories share a parent.
    const QString relative =
        QStringLiteral("../") + QFileInfo(m_outside.path()).fileName() + QStringLiteral("/victim.png");
    // C file calls stop at the first zero byte, so the name with a zero character would reach them
    // as plain stamp.png.
    const QString names[] = {
        relative,
        victim,
        QStringLiteral(".."),
        QStringLiteral("."),
        QString(),
        QStringLiteral("sub/stamp.png"),
        QStringLiteral("stamp.png") + QChar(u'\0') + QStringLiteral(".txt"),
        QStringLiteral("..\\x.png"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(m_store->imagePath(name).isEmpty());
        QString error;
        EXPECT_FALSE(m_store->importImage(source, name, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Недопустимое имя файла")));
        m_store->removeImage(name);
        EXPECT_EQ(QFile(victim).size(), 7);
    }
    // A refused import must not leave a partial copy in the data directory either.
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(StoreImagesTest, RemoveDeletesOnlyThatFile) {
    writeFile(QStringLiteral("signature.png"), "s");
    writeFile(QStringLiteral("stamp.png"), "s");
    // Neither an absent name nor a missing file may disturb the two images present.
    m_store->removeImage(std::nullopt);
    m_store->removeImage(QStringLiteral("absent.png"));
    m_store->removeImage(QStringLiteral("signature.png"));
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("stamp.png")});
}

} // namespace
