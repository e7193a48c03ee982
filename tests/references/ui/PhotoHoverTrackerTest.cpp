/*
 * Checks the photo preview that appears when the pointer rests on an item's name, from plain
 * geometry up to the live screen. The first tests call the size and position functions directly
 * with numbers. The others save real images into the photo folder, load them through ItemPhotos,
 * or move the pointer over the table and look for the panel. Loaded images are kept in a cache
 * that outlives a single test, so tests that change its limit must put the default back. Several
 * tests delete files from the folder to tell what came from the cache and what was read from disk.
 */
#include "PhotoPreviewProbe.h"
#include "ReferenceScreenTest.h"

#include "references/ui/ItemPhotos.h"
#include "references/ui/ItemsModel.h"
#include "references/ui/ItemsViewController.h"
#include "references/ui/PhotoHoverTracker.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST(PhotoHoverTrackerGeometryTest, PanelFitsTheLongerSideInto340AndNeverEnlarges) {
    struct Case {
        QSizeF image;
        QSize panel;
    };
    // One factor scales both sides: 1000 × 500 shrinks by 0.34 to 340 × 170, and 333 × 1001 to 113
    // × 340. An image that already fits keeps its size. When a side is 0 or 0.5, the panel is 240
    // × 240 instead.
    for (const Case& c :
         {Case{{1000, 500}, {340, 170}}, Case{{200, 100}, {200, 100}}, Case{{0, 0}, {240, 240}},
          Case{{500, 0.5}, {240, 240}}, Case{{333, 1001}, {113, 340}}, Case{{340, 340}, {340, 340}}}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(c.image.width()).arg(c.image.height()).toStdString());
        EXPECT_EQ(PhotoHoverTracker::panelSize(c.image), c.panel);
    }
}

TEST(PhotoHoverTrackerGeometryTest, PanelBesideTheViewInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect window(100, 100, 1000, 600); // middle at y = 400
    struct Case {
        const char* what;
        QRect view;
        QSize panel;
        std::optional<QRect> screen;
        QPoint at;
    };
    // On the right, x is 200 + 380 + 10 = 590, and y is the window's middle less half the panel,
    // 400 - 85 = 315. In the second case the right side would end at 1890 + 340 = 2230, past 1920,
    // so the panel goes left to 1500 - 10 - 340 = 1150. The low case wants y = 230 but is held at
    // 500 - 340 = 160.
    const Case cases[] = {
        {"right of the view, centred on the window", {200, 150, 380, 24}, {340, 170}, screen, {590, 315}},
        {"near the right edge: on the left", {1500, 150, 380, 24}, {340, 170}, screen, {1150, 315}},
        {"no screen: right, unclamped", {1800, 150, 380, 24}, {340, 170}, std::nullopt, {2190, 315}},
        {"taller than the screen: pinned to its top", {200, 150, 380, 24}, {200, 1200}, screen, {590, 0}},
        {"low window: kept above the screen's bottom",
         {200, 950, 380, 24},
         {340, 340},
         QRect(0, 0, 1920, 500),
         {590, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PhotoHoverTracker::panelPosition(c.view, window, c.panel, c.screen), c.at);
    }
}

class PhotoHoverTest : public ReferenceScreenTest {
protected:
    void SetUp() override {
        ReferenceScreenTest::SetUp();
        ASSERT_TRUE(outside.isValid());
    }
    // Gives the name under which the image is stored in the photo folder, not a path.
    QString photo(int width, int height) { return savedPhoto(store(), outside, width, height); }
    void add(const QString& name, const std::optional<QString>& photoName) {
        Item item;
        item.name = name;
        item.photo = photoName;
        change([&item](AppData& data) { data.items.append(item); });
    }
    static std::unique_ptr<ItemsViewController> shownScreen() {
        auto screen = std::make_unique<ItemsViewController>();
        screen->resize(900, 500);
        screen->show();
        return screen;
    }

    QTemporaryDir outside;
};

TEST_F(PhotoHoverTest, ImagesByPhotoAndByItemName) {
    const QString wide = photo(1000, 500);
    const QString missing = photo(10, 10);
    // The file goes before anything has loaded it, so the cache cannot stand in for it.
    QFile::remove(QDir(dataDir()).filePath(QStringLiteral("itemphotos/") + missing));
    add(QStringLiteral("Болт М8"), missing);
    add(QStringLiteral("БОЛТ М8"), wide);
    add(QStringLiteral("Гайка"), std::nullopt);

    const std::optional<QImage> byPhoto = ItemPhotos::image(store(), wide);
    ASSERT_TRUE(byPhoto);
    EXPECT_EQ(byPhoto->size(), QSize(1000, 500));
    EXPECT_EQ(ItemPhotos::image(store(), missing), std::nullopt);
    EXPECT_EQ(ItemPhotos::image(store(), std::nullopt), std::nullopt);
    // A name that leads out of the photo folder yields no image, even though the data file is in
    // the data folder.
    EXPECT_EQ(ItemPhotos::image(store(), QStringLiteral("../data.json")), std::nullopt);

    // The first item of that name has lost its file: the second one gives the photo.
    const std::optional<QImage> byName =
        ItemPhotos::imageForItemNamed(store(), QStringLiteral("  болт м8 \n"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->size(), QSize(1000, 500));
    // A blank name matches nothing, "Гайка" has no photo, and "Болт" is only the beginning of a
    // stored name: the whole name has to match, apart from case and outer spaces.
    for (const char* name : {"", "   ", "Гайка", "Болт"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ItemPhotos::imageForItemNamed(store(), QString::fromUtf8(name)), std::nullopt);
    }

    // Removing the photo also drops it from the cache.
    ItemPhotos::remove(store(), wide);
    EXPECT_EQ(ItemPhotos::image(store(), wide), std::nullopt);
    // Neither item of that name can give an image now: the first lost its file at the start and
    // the second has just had its photo removed.
    EXPECT_EQ(ItemPhotos::imageForItemNamed(store(), QStringLiteral("Болт М8")), std::nullopt);
}

// The cache keeps as many bytes of images as its limit, dropping the least recently used; an image
// larger than the whole cache is not kept. What is kept is seen once its file is gone.
TEST_F(PhotoHoverTest, TheImageCacheIsBoundedByBytes) {
    const QString first = photo(100, 100);
    const QString second = photo(100, 100);
    const QString third = photo(100, 100);
    const QString large = photo(300, 300);
    const std::optional<QImage> one = ItemPhotos::image(store(), first);
    ASSERT_TRUE(one);
    const qsizetype bytes = one->sizeInBytes();
    // The limit is two and a half images. Loading the second and third photos therefore pushes out
    // the first, while the large one, with nine times the pixels, does not fit at all and pushes
    // nothing out.
    ItemPhotos::setCacheLimit(2 * bytes + bytes / 2); // room for two of them
    ASSERT_TRUE(ItemPhotos::image(store(), second));
    ASSERT_TRUE(ItemPhotos::image(store(), third));
    ASSERT_TRUE(ItemPhotos::image(store(), large));
    for (const QString& name : {first, second, third, large}) {
        // With the files gone, an image that still comes back can only come from the cache.
        ASSERT_TRUE(QFile::remove(QDir(dataDir()).filePath(QStringLiteral("itemphotos/") + name)));
    }
    EXPECT_TRUE(ItemPhotos::image(store(), third));
    EXPECT_TRUE(ItemPhotos::image(store(), second));
    EXPECT_EQ(ItemPhotos::image(store(), first), std::nullopt) << "the oldest went first";
    EXPECT_EQ(ItemPhotos::image(store(), large), std::nullopt) << "larger than the cache: not kept";
    ItemPhotos::setCacheLimit(ItemPhotos::kDefaultCacheBytes);
}

TEST_F(PhotoHoverTest, PhotosThatAreNoRegularFilesAreNeitherReadNorCopied) {
    // A FIFO without a writer would keep the window waiting; a device would fill its memory.
    const QDir folder(QDir(dataDir()).filePath(QStringLiteral("itemphotos")));
    const QString real = photo(20, 10);
    const QString fifo = outside.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, folder.filePath(QStringLiteral("FIFO.png"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("ZERO.png"))));
    // A link as such is allowed. What counts is what it points to, so this one loads and the two
    // above do not.
    ASSERT_TRUE(QFile::link(folder.filePath(real), folder.filePath(QStringLiteral("LINK.png"))));
    for (const char* name : {"FIFO.png", "ZERO.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ItemPhotos::image(store(), QString::fromLatin1(name)), std::nullopt);
    }
    const std::optional<QImage> linked = ItemPhotos::image(store(), QStringLiteral("LINK.png"));
    ASSERT_TRUE(linked) << "a link to a regular file counts by its target";
    EXPECT_EQ(linked->size(), QSize(20, 10));

    // The first item of that name has a photo that cannot be read, so the search goes on to the
    // second item and returns its 20 × 10 image.
    add(QStringLiteral("Болт"), QStringLiteral("FIFO.png"));
    add(QStringLiteral("Болт"), real);
    const std::optional<QImage> byName = ItemPhotos::imageForItemNamed(store(), QStringLiteral("болт"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->size(), QSize(20, 10));

    // QDir::System makes the listing include pipes and devices, which QDir::Files alone would
    // leave out, so a copied one would be noticed too.
    const QStringList before = folder.entryList(QDir::Files | QDir::System);
    EXPECT_EQ(ItemPhotos::save(store(), fifo), std::nullopt);
    EXPECT_EQ(ItemPhotos::save(store(), QStringLiteral("/dev/zero")), std::nullopt);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::System), before) << "nothing was copied in";
}

TEST_F(PhotoHoverTest, NameCellShowsThePhotoBesideTheTableUntilThePointerLeaves) {
    add(QStringLiteral("Болт"), photo(1000, 500));
    add(QStringLiteral("Гайка"), std::nullopt);
    add(QStringLiteral("Шайба"), photo(200, 100));
    const std::unique_ptr<ItemsViewController> screen = shownScreen();
    QTableView* table = tableIn(screen.get());

    // The photo cell: a sign for each state, read out by its text.
    const QModelIndex withPhoto = table->model()->index(0, ItemsModel::Photo);
    const QModelIndex without = table->model()->index(1, ItemsModel::Photo);
    EXPECT_EQ(withPhoto.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Фото есть"));
    EXPECT_EQ(without.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Добавить фото"));
    EXPECT_EQ(withPhoto.data(Qt::DecorationRole).typeId(), QMetaType::QPixmap);
    EXPECT_EQ(without.data(Qt::DecorationRole).typeId(), QMetaType::QPixmap);

    pointTo(table, 0, ItemsModel::Name);
    QWidget* panel = shownPhotoPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(340, 170));
    const QRect cell = table->visualRect(table->model()->index(0, ItemsModel::Name));
    // The panel starts 10 pixels to the right of the name cell, the same gap as in the geometry
    // test. The cell's position is relative to the viewport and has to be mapped to the screen
    // first.
    EXPECT_EQ(panel->x(), table->viewport()->mapToGlobal(cell.topLeft()).x() + cell.width() + 10);

    // The pointer goes from row to row without leaving the table, so the panel has to change its
    // photo and size by itself.
    pointTo(table, 2, ItemsModel::Name);
    panel = shownPhotoPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(200, 100)) << "one panel, for the row under the pointer";

    pointTo(table, 1, ItemsModel::Name);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "an item without a photo shows nothing";
    pointTo(table, 0, ItemsModel::Price);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "only the name cell previews";
    pointTo(table, 0, ItemsModel::Name);
    ASSERT_NE(shownPhotoPanel(), nullptr);
    leave(table);
    EXPECT_EQ(shownPhotoPanel(), nullptr);
}

TEST_F(PhotoHoverTest, NoPreviewWhileASheetIsOpenAndASheetHidesIt) {
    add(QStringLiteral("Болт"), photo(300, 300));
    const std::unique_ptr<ItemsViewController> screen = shownScreen();
    QTableView* table = tableIn(screen.get());
    // The preview has to be visible before the sheet opens, otherwise finding no panel afterwards
    // would prove nothing.
    pointTo(table, 0, ItemsModel::Name);
    ASSERT_NE(shownPhotoPanel(), nullptr);

    selectRows(table, {0});
    screen->editSelected();
    QDialog* sheet = openSheet(QStringLiteral("Изменить номенклатуру"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "the sheet hides the preview";
    pointTo(table, 0, ItemsModel::Name);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "no preview under an open sheet";

    sheet->reject();
    // Closing the sheet lifts the block, and the next pointer move over the name shows the photo
    // again.
    pointTo(table, 0, ItemsModel::Name);
    EXPECT_NE(shownPhotoPanel(), nullptr);
}

// The loaded photos kept for the process take at most the bytes of their limit, the least recently
// used going first; whatever the cache keeps or drops, each image is the one its file holds.
TEST_F(PhotoHoverTest, TheImageCacheKeepsWithinItsLimitAndGivesWhatTheFilesHold) {
    // The destructor runs even when an ASSERT leaves the test early, so the small limit cannot
    // carry over into later tests.
    struct DefaultLimitAfterwards {
        ~DefaultLimitAfterwards() { ItemPhotos::setCacheLimit(ItemPhotos::kDefaultCacheBytes); }
    } restore;
    // Photos of 100 × 100 … 100 × 104 pixels, about 40 000 bytes each: two fit in the limit.
    QStringList photos;
    for (int i = 0; i < 5; ++i) {
        // The different heights tell the images apart, so one returned under another's name would
        // be noticed.
        photos.append(photo(100, 100 + i));
    }
    // Reads the file directly, past the cache, to give an independent image to compare with.
    const auto fresh = [&](int i) { return QImage(ItemPhotos::path(store(), photos[i])); };
    // A limit of 0 leaves no room for images kept from earlier tests, so the rounds start from an
    // empty cache.
    ItemPhotos::setCacheLimit(0);
    ItemPhotos::setCacheLimit(100'000);
    // With room for two, the order mixes both paths: 0, 0 and 3, 3 repeat an image that was just
    // kept, while 2 after 3, 4 and the last 0 ask for images already dropped, which must be read
    // again.
    for (const int i : {0, 1, 2, 3, 4, 2, 0, 0, 1, 4, 3, 3, 0}) {
        SCOPED_TRACE(i);
        const std::optional<QImage> image = ItemPhotos::image(store(), photos[i]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(100, 100 + i));
        EXPECT_EQ(*image, fresh(i));
    }

    // A, B, then A again, then C: B is the least recently used, and the one to go. With the files
    // gone, only what the cache kept is still given.
    ItemPhotos::setCacheLimit(0);
    ItemPhotos::setCacheLimit(100'000);
    for (const int i : {0, 1, 0, 2}) {
        // Asking for photo 0 again makes it newer than photo 1. The three together need about
        // 120,000 bytes against the limit of 100,000, so loading photo 2 drops one of them.
        ASSERT_TRUE(ItemPhotos::image(store(), photos[i]));
    }
    for (const int i : {0, 1, 2}) {
        ASSERT_TRUE(QFile::remove(ItemPhotos::path(store(), photos[i])));
    }
    EXPECT_TRUE(ItemPhotos::image(store(), photos[0]));
    EXPECT_EQ(ItemPhotos::image(store(), photos[1]), std::nullopt);
    EXPECT_TRUE(ItemPhotos::image(store(), photos[2]));

    // A photo larger than the whole cache is read each time.
    const QString large = photo(200, 200);
    ASSERT_TRUE(ItemPhotos::image(store(), large));
    ASSERT_TRUE(QFile::remove(ItemPhotos::path(store(), large)));
    EXPECT_EQ(ItemPhotos::image(store(), large), std::nullopt);
}

} // namespace
