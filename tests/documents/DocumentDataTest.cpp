#include "documents/DocumentData.h"
#include "documents/DocumentSamples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DocumentDataTest, OverlayImagesComeFromNamedReadableFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(DocumentSamples::solidImage(30, 10, Qt::blue).save(dir.filePath("stamp.png")));
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    const auto pathOf = [&](const QString& name) {
        return name.contains('/') ? QString() : dir.filePath(name);
    };
    struct Case {
        const char* name;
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
        if (c.present) {
            EXPECT_EQ(image.size(), QSize(30, 10));
        }
    }
}

TEST(DocumentDataTest, BuyerIsTheCounterpartyThatStillExists) {
    AppData data;
    const Counterparty cp = DocumentSamples::buyer();
    data.counterparties = {cp};
    Invoice invoice;
    EXPECT_FALSE(DocumentData::buyerOf(data, invoice));
    invoice.counterpartyId = QUuid::createUuid();
    EXPECT_FALSE(DocumentData::buyerOf(data, invoice));
    invoice.counterpartyId = cp.id;
    ASSERT_TRUE(DocumentData::buyerOf(data, invoice));
    EXPECT_EQ(DocumentData::buyerOf(data, invoice)->name, cp.name);
}

} // namespace
