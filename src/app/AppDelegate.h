#pragma once

#include <QMainWindow>

#include <memory>

// The window application: the store, automatic archiving, then the main window.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();

    void applicationDidFinishLaunching();
    // Saves what is still waiting for the delayed save.
    void applicationWillTerminate();

private:
    std::unique_ptr<QMainWindow> m_mainWindow;
};
