#include "TestSupport.h"
#include "app/FolderLockKeeper.h"
#include "model/DataFolderLock.h"

#include <QAccessible>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

using FolderLockKeeperTest = TempDataDirTest;

// While no lock file can be made in the data folder, an alert over the window says why without holding
// up the window, and it closes once the lock is taken; a folder lost again is told again.
TEST_F(FolderLockKeeperTest, AFolderThatCannotBeLockedIsToldUntilItIsLocked) {
    std::optional<UnwritableFolder> unwritable(dataDir());
    ASSERT_TRUE(unwritable->holds());
    DataFolderLock lock(dataDir());
    QWidget window;
    window.show();
    FolderLockKeeper keeper(lock, [&window] { return &window; });
    keeper.start();

    QPointer<QMessageBox> alert = keeper.alert();
    ASSERT_FALSE(alert.isNull());
    EXPECT_FALSE(lock.isLocked());
    ASSERT_FALSE(lock.unavailableReason().isEmpty());
    EXPECT_EQ(alert->text(), QStringLiteral("Не удалось занять папку данных: ") + lock.unavailableReason());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(alert)->role(), QAccessible::AlertMessage);

    unwritable.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(keeper.alert(), nullptr);

    // The lock file removed (a clean-up tool) while the folder takes no files again.
    ASSERT_TRUE(QFile::remove(lock.filePath()));
    unwritable.emplace(dataDir());
    ASSERT_TRUE(unwritable->holds());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keeper.alert() != nullptr; }, 10000));
    alert = keeper.alert();
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    EXPECT_FALSE(lock.isLocked());

    unwritable.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isLocked(); }, 10000));
}

} // namespace
