#pragma once

#include "cli/WindowActions.h"

#include <functional>

// Start-up: the self-test, then the first applicable option of the table, else the window application.
namespace Dispatch {
// The window option's work, given what the launched application offers.
using WindowCommand = std::function<int(const WindowActions& actions)>;
// Runs the window application; `command` (may be empty) is the window option's work.
using WindowMode = std::function<int(int argc, char** argv, const WindowCommand& command)>;

int run(int argc, char** argv, const WindowMode& windowMode);
} // namespace Dispatch
