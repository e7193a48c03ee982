#pragma once

#include <QMainWindow>

#include <memory>

// The window application: the store, then the main window.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();

    void applicationDidFinishLaunching();

private:
    std::unique_ptr<QMainWindow> m_mainWindow;
};
