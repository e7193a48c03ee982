/*
 * Checks how DocumentData resolves two things a document takes from stored data: the overlay image
 * named in OverlaySettings and the counterparty an invoice refers to. The image tests write real
 * files into a QTemporaryDir and pass a pathOf callback that turns a file name into a path. A
 * decoded image outlives the call that read it, so the order of saving, reading, replacing and
 * reading again is what the second test is about. The buyer lookup works on records held in
 * memory.
 */
#include "documents/DocumentData.h"
#include "documents/DocumentSamples.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DocumentDataTest, OverlayImagesComeFromNamedReadableFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(DocumentSamples::solidImage(30, 10, Qt::blue).save(dir.filePath("stamp.png")));
    // This file exists and can be opened, but its bytes do not decode, which keeps a failed decode
    // apart from a missing file.
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    // A name with a slash gets an empty path, so "../stamp.png" must give a null image. The lambda
    // holds dir by reference and must not outlive it.
    const auto pathOf = [&](const QString& name) {
        return name.contains('/') ? QString() : dir.filePath(name);
    };
    struct Case {
        const char* name;
        // std::nullopt means that no image is named at all, unlike a name whose file does not
        // exist.
        std::optional<QString> file;
        bool present;
    };
    const Case cases[] = {
        {"named and readable", QStringLiteral("stamp.png"), true},
        {"no name", std::nullopt, false},
        {"missing file", QStringLiteral("nothing.png"), false},
        {"not an image", QStringLiteral("broken.png"), false},
        {"not a plain name", QStringLiteral("../stamp.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlaySettings overlay;
        overlay.imageFileName = c.file;
        const QImage image = DocumentData::overlayImage(overlay, pathOf);
        EXPECT_EQ(!image.isNull(), c.present);
        // Only the readable stamp has a size worth checking; 30 x 10 shows that the saved file
        // itself was decoded.
        if (c.present) {
            EXPECT_EQ(image.size(), QSize(30, 10));
        }
    }
}

// A decoded image is reused only while its file stays the same: a file replaced behind the reader's
// back is read again when either its size or its modification time differs.
TEST(DocumentDataTest, OverlayImageIsReadAgainAfterItsFileChanges) {
    struct Case {
        const char* name;
        QSize newSize;
        bool sameModificationTime;
    };
    // The first case keeps the pixel size and moves the time on; the second puts the old time
    // back, so that only the size of the file can reveal the change.
    const Case cases[] = {
        {"same size on disk, newer time", QSize(30, 10), false},
        {"larger file, same time", QSize(300, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("stamp.png");
        const auto pathOf = [&](const QString& name) { return dir.filePath(name); };
        OverlaySettings overlay;
        overlay.imageFileName = QStringLiteral("stamp.png");
        ASSERT_TRUE(DocumentSamples::solidImage(30, 10, Qt::blue).save(path));
        // Taken before the file is replaced, so that the second case can give the new file the old
        // time.
        const QDateTime first = QFileInfo(path).lastModified();
        const QImage before = DocumentData::overlayImage(overlay, pathOf);
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(before.pixelColor(0, 0), QColor(Qt::blue));
        // Equal cache keys mean the same image data: the second call reused the first result and
        // decoded nothing.
        EXPECT_EQ(DocumentData::overlayImage(overlay, pathOf).cacheKey(), before.cacheKey());

        ASSERT_TRUE(DocumentSamples::solidImage(c.newSize.width(), c.newSize.height(), Qt::red).save(path));
        // ReadWrite keeps the contents, while WriteOnly alone would truncate the PNG just saved.
        // The file has to be open for its time to be set.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Ten seconds is a step that even a file system with coarse timestamps records.
        ASSERT_TRUE(file.setFileTime(c.sameModificationTime ? first : first.addSecs(10),
                                     QFileDevice::FileModificationTime));
        file.close();
        const QImage after = DocumentData::overlayImage(overlay, pathOf);
        ASSERT_FALSE(after.isNull());
        EXPECT_EQ(after.size(), c.newSize);
        EXPECT_EQ(after.pixelColor(0, 0), QColor(Qt::red));

        // A removed file must give a null image, although its last decoded image was in use a
        // moment ago.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_TRUE(DocumentData::overlayImage(overlay, pathOf).isNull());
    }
}

TEST(DocumentDataTest, BuyerIsTheCounterpartyThatStillExists) {
    AppData data;
    const Counterparty cp = DocumentSamples::buyer();
    data.counterparties = {cp};
    Invoice invoice;
    EXPECT_FALSE(DocumentData::buyerOf(data, invoice));
    // A fresh id matches no entry of data.counterparties, as when an invoice still refers to a
    // counterparty that has been deleted.
    invoice.counterpartyId = QUuid::createUuid();
    EXPECT_FALSE(DocumentData::buyerOf(data, invoice));
    invoice.counterpartyId = cp.id;
    // Asserted, not merely expected, because the next line dereferences the result.
    ASSERT_TRUE(DocumentData::buyerOf(data, invoice));
    EXPECT_EQ(DocumentData::buyerOf(data, invoice)->name, cp.name);
}

} // namespace
