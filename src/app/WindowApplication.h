#pragma once

#include "cli/Dispatch.h"

// Window mode: a QApplication, the application delegate, then the event loop.
namespace WindowApplication {
// `command` (may be empty) runs before the event loop; a non-zero status ends the process with it
// before anything is shown.
int run(int argc, char** argv, const Dispatch::WindowCommand& command);
} // namespace WindowApplication
