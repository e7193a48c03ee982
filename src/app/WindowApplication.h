#pragma once

#include "app/WindowRequest.h"

// Window mode: a QApplication, the application delegate, then the event loop.
namespace WindowApplication {
// Starts the window application at what `request` asks for, or hands the request to the window that
// holds the data folder; returns the exit status.
int run(int argc, char** argv, const WindowRequest& request);
} // namespace WindowApplication
