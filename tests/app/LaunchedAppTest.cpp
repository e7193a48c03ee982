/*
 * Builds and launches a new AppDelegate on request, and after a test destroys it before the theme
 * and the temporary data are reset.
 */
#include "LaunchedAppTest.h"

#include "app/MainWindow.h"
#include "model/Store.h"

void LaunchedAppTest::TearDown() {
    delegate.reset();
    AppDelegate::applyTheme(ThemeMode::System);
    TempDataDirTest::TearDown();
}

void LaunchedAppTest::launch() {
    delegate.reset();
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
}

MainWindow& LaunchedAppTest::window() const {
    return *delegate->mainWindow();
}
