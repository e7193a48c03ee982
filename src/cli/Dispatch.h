#pragma once

#include <functional>

// Start-up: the self-test, then the first applicable option of the table, else the window application.
namespace Dispatch {
// Runs the window application; `command` (may be empty) is the window option's work.
using WindowMode = std::function<int(int argc, char** argv, const std::function<int()>& command)>;

int run(int argc, char** argv, const WindowMode& windowMode);
} // namespace Dispatch
