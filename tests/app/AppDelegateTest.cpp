#include "app/AppDelegate.h"

#include "TestSupport.h"
#include "model/Store.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

namespace {

class AppDelegateTest : public TempDataDirTest {
protected:
    void TearDown() override {
        Store::setShared(nullptr);
        TempDataDirTest::TearDown();
    }
};

QMainWindow* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

TEST_F(AppDelegateTest, LaunchLoadsTheStoreAndShowsTheMainWindow) {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    ASSERT_NE(Store::shared(), nullptr);
    EXPECT_EQ(Store::shared()->folder(), dataDir());
    QMainWindow* window = shownMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Зарник"));
}

TEST_F(AppDelegateTest, TerminationSavesWhatTheDelayedSaveHolds) {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    Store::shared()->change([](AppData& data) { data.invoices.append(Invoice{}); });
    ASSERT_FALSE(QFileInfo::exists(filePath(QStringLiteral("data.json"))));

    delegate.applicationWillTerminate();

    EXPECT_TRUE(QFileInfo::exists(filePath(QStringLiteral("data.json"))));
}

} // namespace
