#pragma once

// A launched window application over a temporary data folder, with scripted dialogs.

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/AppDelegate.h"

#include <memory>

class MainWindow;

class LaunchedAppTest : public TempDataDirTest {
protected:
    void TearDown() override;

    // A new delegate (the one before goes first) and its launch.
    void launch();
    MainWindow& window() const;

    ScriptedDialogs dialogs;
    std::unique_ptr<AppDelegate> delegate;
};
